#include "platform/TimeZoneWatch.h"

#include <cstring>

#include "core/base/GLibHandle.h"
#include "core/library/HistoryCalendar.h"

namespace mirl {

namespace {

constexpr const char* serviceName = "org.freedesktop.timedate1";
constexpr const char* objectPath = "/org/freedesktop/timedate1";

// Whether PropertiesChanged names the Timezone among its changed or invalidated properties.
bool namesTimezone(GVariant* parameters) {
    const char* interface = nullptr;
    GVariant* changed = nullptr;
    const char** names = nullptr;
    g_variant_get(parameters, "(&s@a{sv}^a&s)", &interface, &changed, &names);
    GLibHandle<const char*, g_free> invalidated(names);
    GVariantHandle changes(changed);
    GVariantHandle zone(changes ? g_variant_lookup_value(changes.get(), "Timezone", nullptr) : nullptr);
    bool named = zone != nullptr;
    for (const char** name = invalidated.get(); !named && name && *name; ++name)
        named = std::strcmp(*name, "Timezone") == 0;
    return named;
}

}  // namespace

TimeZoneWatch::TimeZoneWatch(std::function<void()> changed, GBusType bus) : changed_(std::move(changed)) {
    bus_ = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(bus, nullptr, nullptr));
    if (!bus_) return;
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), serviceName, "org.freedesktop.DBus.Properties", "PropertiesChanged", objectPath,
        serviceName, G_DBUS_SIGNAL_FLAGS_NONE, propertiesChanged, this, nullptr);
}

TimeZoneWatch::~TimeZoneWatch() {
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void TimeZoneWatch::propertiesChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                      GVariant* parameters, gpointer data) {
    if (!namesTimezone(parameters)) return;
    HistoryCalendar::reloadSystemZone();
    auto* watch = static_cast<TimeZoneWatch*>(data);
    if (watch->changed_) watch->changed_();
}

}  // namespace mirl
