/*
 * Announces download progress to docks as a D-Bus signal: `update` opens the session bus on its
 * first call, packs the values it is given into a property dictionary and emits them without
 * waiting for a reply.
 */
#include "platform/UnityLauncherEntry.h"

namespace mirl {

UnityLauncherEntry::UnityLauncherEntry(std::string applicationURI) : applicationURI_(std::move(applicationURI)) {}

void UnityLauncherEntry::update(const LauncherProgress& progress) {
    // One attempt for the life of the object: if the bus can't be reached, `bus_` stays empty and
    // later updates return just below.
    if (!triedBus_) {
        triedBus_ = true;
        bus_ = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    }
    if (!bus_) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress.progress));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(progress.progressVisible));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(progress.count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(progress.countVisible));
    // A dock that is not there is nobody's loss: the signal goes out regardless.
    g_dbus_connection_emit_signal(bus_.get(), nullptr, objectPath, interfaceName, "Update",
                                  g_variant_new("(sa{sv})", applicationURI_.c_str(), &properties), nullptr);
    // With no callback, this starts the flush and returns without blocking.
    g_dbus_connection_flush(bus_.get(), nullptr, nullptr, nullptr);
}

}  // namespace mirl
