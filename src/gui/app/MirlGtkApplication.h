#pragma once

#include <gio/gio.h>
#include <gtkmm/application.h>

#include <functional>
#include <string>

namespace mirl {

// The program's GtkApplication, which also exports the scripting objects on the session bus
// while it registers, before it owns its name, so no call can come before they exist.
class MirlGtkApplication : public Gtk::Application {
public:
    static Glib::RefPtr<MirlGtkApplication> create(const Glib::ustring& id, Gio::Application::Flags flags);

    // Exports objects at the application's object path; false with `error` set when it can't.
    std::function<bool(GDBusConnection*, const std::string& objectPath, GError** error)> exportObjects;
    std::function<void()> unexportObjects;

protected:
    MirlGtkApplication(const Glib::ustring& id, Gio::Application::Flags flags);
    bool dbus_register_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                             const Glib::ustring& objectPath) override;
    void dbus_unregister_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                               const Glib::ustring& objectPath) override;
};

}  // namespace mirl
