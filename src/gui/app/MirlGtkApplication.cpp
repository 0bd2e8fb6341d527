/*
 * Ties the export and removal of extra bus objects to GApplication's own registration through two
 * replaceable callbacks. Both may be left empty, but exportObjects must be set before the
 * application registers to have an effect.
 */
#include "gui/app/MirlGtkApplication.h"

#include <iostream>

#include "core/base/GLibHandle.h"

namespace mirl {

MirlGtkApplication::MirlGtkApplication(const Glib::ustring& id, Gio::Application::Flags flags)
    : Gtk::Application(id, flags) {}

Glib::RefPtr<MirlGtkApplication> MirlGtkApplication::create(const Glib::ustring& id, Gio::Application::Flags flags) {
    // The new object's first reference passes to the RefPtr, so none is added or left over.
    return Glib::make_refptr_for_instance<MirlGtkApplication>(new MirlGtkApplication(id, flags));
}

bool MirlGtkApplication::dbus_register_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                                             const Glib::ustring& objectPath) {
    // The base class goes first, and its refusal is passed on before anything of ours is exported.
    if (!Gtk::Application::dbus_register_vfunc(connection, objectPath)) return false;
    if (!exportObjects) return true;
    GError* error = nullptr;
    if (exportObjects(connection->gobj(), objectPath, &error)) return true;
    // The browser works without them; only other programs lose their way in.
    GErrorHandle failure(error);
    std::cerr << "mirl: other programs can’t reach the windows: " << (failure ? failure->message : "unknown error")
              << "\n";
    return true;
}

void MirlGtkApplication::dbus_unregister_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                                               const Glib::ustring& objectPath) {
    // Removal runs in the reverse order, ours before the base class's.
    if (unexportObjects) unexportObjects();
    Gtk::Application::dbus_unregister_vfunc(connection, objectPath);
}

}  // namespace mirl
