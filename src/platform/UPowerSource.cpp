#include "platform/UPowerSource.h"

#include "core/monitor/PowerRules.h"
#include "platform/AsyncCall.h"

namespace mirl {

namespace {

constexpr const char* upowerName = "org.freedesktop.UPower";
constexpr const char* upowerPath = "/org/freedesktop/UPower";
constexpr const char* displayDevicePath = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr const char* deviceInterface = "org.freedesktop.UPower.Device";

// A cached property of `proxy` of `type`; none when the daemon did not give it so.
GVariantHandle property(GDBusProxy* proxy, const char* name, const GVariantType* type) {
    if (!proxy) return nullptr;
    GVariantHandle value(g_dbus_proxy_get_cached_property(proxy, name));
    if (value && !g_variant_is_of_type(value.get(), type)) return nullptr;
    return value;
}

template <class T, class Read>
std::optional<T> read(GDBusProxy* proxy, const char* name, const GVariantType* type, Read get) {
    GVariantHandle value = property(proxy, name, type);
    if (!value) return std::nullopt;
    return static_cast<T>(get(value.get()));
}

}  // namespace

UPowerSource::UPowerSource() : cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {
    for (bool device : {false, true}) {
        startAsyncCall(
            lifetime_,
            [&](GAsyncReadyCallback ready, gpointer data) {
                g_dbus_proxy_new_for_bus(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr,
                                         upowerName, device ? displayDevicePath : upowerPath,
                                         device ? deviceInterface : upowerName, cancellable_.get(), ready,
                                         data);
            },
            [device](UPowerSource& self, GObject*, GAsyncResult* result) {
                GError* error = nullptr;
                GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
                // No system bus: no battery.
                GErrorHandle failure(error);
                self.proxyMade(proxy, device);
            });
    }
    profiles_ = GObjectRef<GPowerProfileMonitor>::adopt(g_power_profile_monitor_dup_default());
    if (profiles_)
        g_signal_connect(profiles_.get(), "notify::power-saver-enabled", G_CALLBACK(profileChanged), this);
    read();
}

UPowerSource::~UPowerSource() {
    lifetime_.end();
    g_cancellable_cancel(cancellable_.get());
    for (GDBusProxy* proxy : {daemon_.get(), device_.get()})
        if (proxy) g_signal_handlers_disconnect_by_data(proxy, this);
    if (profiles_) g_signal_handlers_disconnect_by_data(profiles_.get(), this);
}

void UPowerSource::proxyMade(GDBusProxy* proxy, bool device) {
    auto made = GObjectRef<GDBusProxy>::adopt(proxy);
    if (made) {
        g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(propertiesChanged), this);
        // The daemon starting or going away changes everything it said.
        g_signal_connect(proxy, "notify::g-name-owner", G_CALLBACK(ownerChanged), this);
    }
    (device ? device_ : daemon_) = std::move(made);
    read();
}

void UPowerSource::read() {
    std::optional<PowerDevice> device;
    auto type = mirl::read<std::uint32_t>(device_.get(), "Type", G_VARIANT_TYPE_UINT32, g_variant_get_uint32);
    if (type) {
        PowerDevice reading;
        reading.type = *type;
        reading.isPresent =
            mirl::read<bool>(device_.get(), "IsPresent", G_VARIANT_TYPE_BOOLEAN, g_variant_get_boolean)
                .value_or(false);
        reading.percentage =
            mirl::read<double>(device_.get(), "Percentage", G_VARIANT_TYPE_DOUBLE, g_variant_get_double)
                .value_or(0);
        reading.energyFull =
            mirl::read<double>(device_.get(), "EnergyFull", G_VARIANT_TYPE_DOUBLE, g_variant_get_double)
                .value_or(0);
        reading.onBattery =
            mirl::read<bool>(daemon_.get(), "OnBattery", G_VARIANT_TYPE_BOOLEAN, g_variant_get_boolean)
                .value_or(false);
        device = reading;
    }
    bool saver = profiles_ && g_power_profile_monitor_get_power_saver_enabled(profiles_.get());
    PowerState next = powerStateOf(device, saver);
    if (next == state_) return;
    state_ = next;
    changed.emit();
}

void UPowerSource::propertiesChanged(GDBusProxy*, GVariant*, GStrv, gpointer self) {
    static_cast<UPowerSource*>(self)->read();
}

void UPowerSource::ownerChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<UPowerSource*>(self)->read();
}

void UPowerSource::profileChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<UPowerSource*>(self)->read();
}

}  // namespace mirl
