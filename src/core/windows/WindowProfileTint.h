#pragma once

#include "core/base/RgbaColor.h"

namespace mirl {

struct Profile;
class ProfileSwitchState;
class WindowContext;

// The profile tint rules applied to a window: its selected profile and sidebar width, and the
// swipe distance of its profile switch.
const Profile* profileSwipeTarget(const WindowContext& window, const ProfileSwitchState& profileSwitch);
double profileSwipeProgress(const WindowContext& window, const ProfileSwitchState& profileSwitch);
RgbaColor blendedProfileTint(const WindowContext& window, const ProfileSwitchState& profileSwitch, bool dark);
// The transparency follows the selected profile alone: it is not blended during a swipe.
double profileWindowTransparency(const WindowContext& window);

}  // namespace mirl
