#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>

namespace mirl {

// What the machine says of its power: its internal battery, if any, and the desktop's
// power-saving mode.
struct PowerState {
    bool hasInternalBattery = false;
    // 0 to 100; none without a battery or without its capacities.
    std::optional<std::int64_t> batteryPercent;
    // On external power, whether or not the battery takes charge.
    bool charging = false;
    // The desktop's power-saver mode is on.
    bool systemLowPower = false;
    bool operator==(const PowerState&) const = default;
};

// The machine's power sources. `state()` answers what was last heard, at once; `changed` fires
// when that changes.
class PowerSource {
public:
    virtual ~PowerSource() = default;
    virtual PowerState state() const = 0;
    sigc::signal<void()> changed;
};

// The power daemon's display device and its own on-battery flag, as it reports them.
struct PowerDevice {
    // 2 is a battery.
    std::uint32_t type = 0;
    bool isPresent = false;
    double percentage = 0;
    double energyFull = 0;
    bool onBattery = false;
};
inline constexpr std::uint32_t powerDeviceBattery = 2;

// The power state of a reading: an internal battery only for a present battery device, its
// charge truncated to a whole percent within 0…100 (none when its full energy is 0), charging
// whenever the machine is not on battery.
PowerState powerStateOf(const std::optional<PowerDevice>& device, bool powerSaverProfile);

}  // namespace mirl
