#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>
#include <utility>

namespace mirl {

// Runs an action of a widget of our own once: when the toolkit disposes the widget or when the
// widget is destroyed, whichever comes first. The toolkit finalizes a widget it owns (one made
// with make_managed) before its C++ destructor runs, and a child still there by then is a fault;
// a window the toolkit destroys goes on as a C++ object with no toolkit object behind it. A
// widget owned in C++ goes the other way round, its destructor first. Declared as the widget's
// last member, the action runs while the other members are still there.
class DisposeAction {
public:
    DisposeAction(Gtk::Widget& widget, std::function<void()> action)
        : action_(std::move(action)), disposed_(widget.signal_destroy().connect([this] { run(); })) {}
    ~DisposeAction() {
        disposed_.disconnect();
        run();
    }
    DisposeAction(const DisposeAction&) = delete;
    DisposeAction& operator=(const DisposeAction&) = delete;

    // Runs the action now unless it ran already.
    void run() {
        if (auto action = std::exchange(action_, nullptr)) action();
    }

private:

    std::function<void()> action_;
    sigc::connection disposed_;
};

}  // namespace mirl
