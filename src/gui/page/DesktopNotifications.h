#pragma once

#include <gtkmm/application.h>

#include <memory>

namespace mirl {

class BrowserApplication;
class GioDesktopNotifier;

// Pages' notifications on the desktop for the running application: the notifier of the
// application's web notifications and the action a click on one of them runs.
class DesktopNotifications {
public:
    DesktopNotifications(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // The action's name, with the notification's identifier as its text target.
    static constexpr const char* clickAction = "open-web-notification";
    static constexpr const char* qualifiedClickAction = "app.open-web-notification";
    // What a click on the notification `identifier` does.
    void clicked(const std::string& identifier);

private:
    Glib::RefPtr<Gtk::Application> gtkApplication_;
    BrowserApplication& application_;
    std::unique_ptr<GioDesktopNotifier> notifier_;
    sigc::connection profilesChanged_;
    sigc::connection preferencesChanged_;
};

}  // namespace mirl
