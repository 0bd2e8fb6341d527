#pragma once

#include "core/base/RgbaColor.h"

namespace mirl {

struct Profile;

// The colours behind the start page's widgets: a diagonal gradient of two stops over an
// underlay. `windowBackground` is the theme's window colour.
struct StartBackgroundColors {
    RgbaColor leading;
    RgbaColor trailing;
    RgbaColor underlay;
    bool operator==(const StartBackgroundColors&) const = default;
};

RgbaColor startGradientColor(const Profile& profile, bool leading, bool dark,
                             const RgbaColor& windowBackground);
RgbaColor startUnderlayColor(const Profile& profile, bool dark, const RgbaColor& windowBackground);
StartBackgroundColors startBackgroundColors(const Profile& profile, bool dark,
                                            const RgbaColor& windowBackground);
// While the sidebar swipes toward another profile, each colour blends toward the target's.
StartBackgroundColors blendedStartBackground(const StartBackgroundColors& from,
                                             const StartBackgroundColors& to, double progress);
// The opacity of the tint stops for a tint strength (limited to 0...0.16, 0.06 when not finite).
double startTintOpacity(double strength, bool leading);
// The veil over a picture: the window colour at 0.35 in the dark, 0.15 in the light.
double startPictureVeilOpacity(bool dark);
// The fill's opacity under window transparency: 1 - 0.72 t, or 1 with reduced transparency.
double startBackgroundOpacity(double transparency, bool reduceTransparency);

}  // namespace mirl
