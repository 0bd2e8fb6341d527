#include "platform/TimeZoneWatch.h"

#include <cstring>

#include "core/library/HistoryCalendar.h"

namespace mirl {

namespace {

constexpr const char* serviceName = "org.freedesktop.timedate1";
constexpr const char* objectPath = "/org/freedesktop/timedate1";

// Whether PropertiesChanged names the Timezone among its changed or invalidated properties.
bool namesTimezone(GVariant* parameters) {
    const char* interface = nullptr;
    GVariant* changed = nullptr;
    const char** invalidated = nullptr;
    g_variant_get(parameters, "(&s@a{sv}^a&s)", &interface, &changed, &invalidated);
    GVariant* zone = changed ? g_variant_lookup_value(changed, "Timezone", nullptr) : nullptr;
    bool named = zone != nullptr;
    if (zone) g_variant_unref(zone);
    for (const char** name = invalidated; !named && name && *name; ++name) named = std::strcmp(*name, "Timezone") == 0;
    if (changed) g_variant_unref(changed);
    g_free(invalidated);
    return named;
}

}  // namespace

TimeZoneWatch::TimeZoneWatch(std::function<void()> changed, GBusType bus) : changed_(std::move(changed)) {
    bus_ = g_bus_get_sync(bus, nullptr, nullptr);
    if (!bus_) return;
    subscription_ = g_dbus_connection_signal_subscribe(bus_, serviceName, "org.freedesktop.DBus.Properties",
                                                       "PropertiesChanged", objectPath, serviceName,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, propertiesChanged, this, nullptr);
}

TimeZoneWatch::~TimeZoneWatch() {
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (bus_) g_object_unref(bus_);
}

void TimeZoneWatch::propertiesChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                      GVariant* parameters, gpointer data) {
    if (!namesTimezone(parameters)) return;
    HistoryCalendar::reloadSystemZone();
    auto* watch = static_cast<TimeZoneWatch*>(data);
    if (watch->changed_) watch->changed_();
}

}  // namespace mirl
