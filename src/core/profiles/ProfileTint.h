#pragma once

#include <cstdint>
#include <vector>

#include "core/base/RgbaColor.h"
#include "core/base/Uuid.h"
#include "core/model/ExtensionColorTheme.h"
#include "core/model/ProfileColor.h"

namespace mirl {

struct Profile;

// The preset colour of an index: 6 is the accent colour, every other index wraps into the six
// fixed colours.
RgbaColor presetColor(std::int64_t index);

// The grey of a private profile that keeps its own colour out of its windows, and the surface
// of every private window.
RgbaColor privateTintColor();
RgbaColor privateSurfaceColor();

// The profile's tint: the private grey, the active theme's base colour, its own colour, or
// its preset.
RgbaColor tintColor(const Profile& profile);
// The profile's window surface, from its tint and tint strength (a theme's base colour as it
// is; the private grey, or that grey 70 % toward its dark surface when it uses its colour).
RgbaColor windowTint(const Profile& profile, bool dark);
// The profile's window transparency, 0…1; absent or not finite counts as 0.
double profileWindowTransparency(const Profile& profile);

// A swipe between profiles in the sidebar: the neighbour it moves toward (none while the
// distance is 0, or past either end of the list), how far it has gone (0…1 of the sidebar's
// width; a width below 1 leaves the distance as it is) and the surface to paint meanwhile.
const Profile* profileSwipeTarget(const std::vector<Profile>& profiles, const Uuid& selected, double distance);
double profileSwipeProgress(double distance, double sidebarWidth);
RgbaColor blendedProfileTint(const Profile& selected, const Profile* target, double progress, bool dark);

}  // namespace mirl
