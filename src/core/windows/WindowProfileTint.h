#pragma once

#include "core/base/RgbaColor.h"

namespace mirl {

struct Profile;
class BrowserWindowState;

// The profile tint rules applied to a window: its selected profile, swipe distance and sidebar
// width.
const Profile* profileSwipeTarget(const BrowserWindowState& window);
double profileSwipeProgress(const BrowserWindowState& window);
RgbaColor blendedProfileTint(const BrowserWindowState& window, bool dark);
// The transparency follows the selected profile alone: it is not blended during a swipe.
double profileWindowTransparency(const BrowserWindowState& window);

}  // namespace mirl
