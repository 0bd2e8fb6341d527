#pragma once

#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <sigc++/connection.h>

#include <set>
#include <string>

namespace mirl {

class BrowserApplication;

// Binds the keys the loaded extensions' commands got as application keys ("app.extensionKey"
// with the key as its target), while no other action of the application holds them; a press runs
// the command of the focused window's profile. Follows the extensions as they load and go.
class ExtensionCommandKeys {
public:
    ExtensionCommandKeys(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application);
    ~ExtensionCommandKeys();
    ExtensionCommandKeys(const ExtensionCommandKeys&) = delete;
    ExtensionCommandKeys& operator=(const ExtensionCommandKeys&) = delete;

    // The keys bound now.
    const std::set<std::string>& bound() const { return bound_; }

private:
    void rebind();

    Glib::RefPtr<Gtk::Application> gtkApplication_;
    BrowserApplication& application_;
    Glib::RefPtr<Gio::SimpleAction> action_;
    std::set<std::string> bound_;
    sigc::connection changed_;
};

}  // namespace mirl
