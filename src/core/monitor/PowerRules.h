#pragma once

#include "core/model/BrowserPreferences.h"
#include "core/monitor/PowerSource.h"

namespace mirl {

// Power saver is in force: only on a machine with a battery, never in game mode, and then by
// the user's switch, the desktop's power-saver mode, or a charge at or below the threshold
// while on battery.
bool saverRule(const PowerState& power, const BrowserPreferences& preferences);

// Power saver would be on by itself, whatever the switch and game mode say.
bool batterySaverTriggered(const PowerState& power, std::int64_t threshold);

}  // namespace mirl
