#include "gui/app/ApplicationActivityFeed.h"

#include <gtkmm/window.h>

#include "core/base/Desktop.h"

namespace mirl {

ApplicationActivityFeed::ApplicationActivityFeed(const Glib::RefPtr<Gtk::Application>& application,
                                                 Desktop& desktop, MainQueue& queue)
    : application_(application), desktop_(desktop), queue_(queue) {
    added_ = application_->signal_window_added().connect([this](Gtk::Window* window) {
        watch(window);
        check();
    });
    removed_ = application_->signal_window_removed().connect([this](Gtk::Window* window) {
        if (auto found = windows_.find(window); found != windows_.end()) {
            found->second.disconnect();
            windows_.erase(found);
        }
        check();
    });
    for (auto* window : application_->get_windows()) watch(window);
}

ApplicationActivityFeed::~ApplicationActivityFeed() {
    if (pending_) queue_.cancel(*pending_);
    added_.disconnect();
    removed_.disconnect();
    for (auto& [window, connection] : windows_) connection.disconnect();
}

void ApplicationActivityFeed::watch(Gtk::Window* window) {
    if (!window || windows_.contains(window)) return;
    windows_[window] = window->property_is_active().signal_changed().connect([this] { check(); });
}

bool ApplicationActivityFeed::anyActive() const {
    for (const auto& [window, connection] : windows_)
        if (window->is_active()) return true;
    return false;
}

void ApplicationActivityFeed::check() {
    if (anyActive()) {
        if (pending_) queue_.cancel(*pending_);
        pending_.reset();
        if (!desktop_.applicationActive) {
            desktop_.applicationActive = true;
            desktop_.applicationDidBecomeActive.emit();
        }
        return;
    }
    if (!desktop_.applicationActive || pending_) return;
    pending_ = queue_.postAfter(settle, [this] {
        pending_.reset();
        if (anyActive() || !desktop_.applicationActive) return;
        desktop_.applicationActive = false;
        desktop_.applicationDidResignActive.emit();
    });
}

}  // namespace mirl
