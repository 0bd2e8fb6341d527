#pragma once

#include <gio/gio.h>

#include "core/base/Lifetime.h"
#include "core/monitor/PowerSource.h"
#include "platform/GLibHandle.h"

namespace mirl {

// The machine's power from UPower on the system bus (its display device and whether it runs on
// battery) and the desktop's power-saver profile from power-profiles-daemon. Both are heard
// asynchronously; until they answer, and without a system bus or the daemons, the machine has
// no battery and no power-saver mode.
class UPowerSource final : public PowerSource {
public:
    UPowerSource();
    ~UPowerSource() override;
    UPowerSource(const UPowerSource&) = delete;
    UPowerSource& operator=(const UPowerSource&) = delete;

    PowerState state() const override { return state_; }
    // Both daemons' proxies were made (answered or not).
    bool ready() const { return daemon_ && device_; }

private:
    void proxyMade(GDBusProxy* proxy, bool device);
    void read();
    static void propertiesChanged(GDBusProxy*, GVariant*, GStrv, gpointer self);
    static void ownerChanged(GObject*, GParamSpec*, gpointer self);
    static void profileChanged(GObject*, GParamSpec*, gpointer self);

    PowerState state_;
    GObjectRef<GCancellable> cancellable_;
    GObjectRef<GDBusProxy> daemon_;
    GObjectRef<GDBusProxy> device_;
    GObjectRef<GPowerProfileMonitor> profiles_;
    Lifetime<UPowerSource> lifetime_{this};
};

}  // namespace mirl
