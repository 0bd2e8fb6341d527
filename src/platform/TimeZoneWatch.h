#pragma once

#include <gio/gio.h>

#include <functional>

#include "core/base/GLibHandle.h"

namespace mirl {

// Follows the system's time zone through systemd-timedated ("org.freedesktop.timedate1" on the
// system bus): when its Timezone property changes, the process takes the new zone (TZ rules
// read again) and `changed` runs on the main thread. The desktop has no event for a new locale;
// one applies at the next start. Without the service nothing is reported.
class TimeZoneWatch {
public:
    explicit TimeZoneWatch(std::function<void()> changed, GBusType bus = G_BUS_TYPE_SYSTEM);
    ~TimeZoneWatch();
    TimeZoneWatch(const TimeZoneWatch&) = delete;
    TimeZoneWatch& operator=(const TimeZoneWatch&) = delete;

private:
    static void propertiesChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                                  gpointer data);

    std::function<void()> changed_;
    GObjectRef<GDBusConnection> bus_;
    guint subscription_ = 0;
};

}  // namespace mirl
