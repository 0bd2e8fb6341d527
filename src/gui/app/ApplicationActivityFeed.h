#pragma once

#include <gtkmm/application.h>
#include <sigc++/connection.h>

#include <chrono>
#include <map>
#include <optional>

#include "core/base/MainQueue.h"

namespace mirl {

class Desktop;

// Tells the desktop model whether one of the program's windows has the focus. When none has
// it any more, the application resigned active: after a moment, so the focus passing from one
// of its windows to another doesn't count.
class ApplicationActivityFeed {
public:
    ApplicationActivityFeed(const Glib::RefPtr<Gtk::Application>& application, Desktop& desktop,
                            MainQueue& queue);
    ~ApplicationActivityFeed();
    ApplicationActivityFeed(const ApplicationActivityFeed&) = delete;
    ApplicationActivityFeed& operator=(const ApplicationActivityFeed&) = delete;

    // How long no window may have the focus before the application counts as inactive.
    static constexpr std::chrono::milliseconds settle{150};

private:
    void watch(Gtk::Window* window);
    void check();
    bool anyActive() const;

    Glib::RefPtr<Gtk::Application> application_;
    Desktop& desktop_;
    MainQueue& queue_;
    std::map<Gtk::Window*, sigc::connection> windows_;
    sigc::connection added_, removed_;
    std::optional<MainQueue::TaskID> pending_;
};

}  // namespace mirl
