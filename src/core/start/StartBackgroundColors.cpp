/*
 * Picks the colours painted behind a start page from the profile, the window's colour and the dark
 * setting. A set of colours is built by working out the leading stop, the trailing stop and the
 * underlay separately; each stop tries the private case first, then the profile's own background,
 * then the window colour. Nothing is kept between calls, and a blend that yields no colour falls
 * back to one already at hand.
 */
#include "core/start/StartBackgroundColors.h"

#include <algorithm>
#include <cmath>

#include "core/model/ExtensionColorTheme.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileTint.h"
#include "core/ui/ChromePalette.h"

namespace mirl {

namespace {

RgbaColor withAlpha(RgbaColor color, double alpha) {
    color.alpha = alpha;
    return color;
}

}  // namespace

double startTintOpacity(double strength, bool leading) {
    // The power curve keeps weak strengths very faint: 0.16 gives 0.92 on the trailing stop, 0.08
    // only about 0.13 and the fallback 0.06 about 0.06.
    double s = std::isfinite(strength) ? std::clamp(strength, 0.0, 0.16) : 0.06;
    return std::pow(s / 0.16, 2.8) * 0.92 * (leading ? 0.94 : 1.0);
}

RgbaColor startGradientColor(const Profile& profile, bool leading, bool dark,
                             const RgbaColor& windowBackground) {
    const auto privateGrey = ChromePalette::privateBackdrop();
    if (profile.privateMode) {
        // Both stops get the same grey here, so the gradient turns flat, and the profile colour is
        // not mixed in.
        if (profile.personalization && profile.personalization->background == "plain") return privateGrey;
        RgbaColor stop = leading ? ChromePalette::privateSurface() : privateGrey;
        if (profile.personalization && profile.personalization->privateUsesProfileColor.value_or(false))
            if (auto blended = blendColor(stop, 0.3, presetColor(profile.tint)))
                stop = withAlpha(*blended, 1);
        return stop;
    }
    const Personalization p = profile.personalization.value_or(Personalization{});
    if (p.background == "profile") {
        // A colour theme wins over the tint: both stops become the same opaque colour and the tint
        // strength plays no part.
        if (const auto* theme = activeColorTheme(profile)) {
            auto found = theme->colors.find("ntp_background");
            ProfileColor color = found != theme->colors.end() ? found->second : baseColor(*theme);
            return withAlpha(color.rgbComponents(), 1);
        }
        return withAlpha(tintColor(profile), startTintOpacity(p.tintStrength, leading));
    }
    // In the dark the leading stop gets 0.32 * 0.65 = 0.208 and the trailing one 0.32; in the
    // light they get 0.65 and 1.
    return withAlpha(windowBackground, (dark ? 0.32 : 1.0) * (leading ? 0.65 : 1.0));
}

RgbaColor startUnderlayColor(const Profile& profile, bool, const RgbaColor& windowBackground) {
    if (profile.privateMode) return ChromePalette::privateBackdrop();
    // A regular page stands on the window's own colour, with a stored record as without one: the
    // chrome's grey under the faint tint would make the page one with the sidebar around it.
    return withAlpha(windowBackground, 1);
}

StartBackgroundColors startBackgroundColors(const Profile& profile, bool dark,
                                            const RgbaColor& windowBackground) {
    return {startGradientColor(profile, true, dark, windowBackground),
            startGradientColor(profile, false, dark, windowBackground),
            startUnderlayColor(profile, dark, windowBackground)};
}

StartBackgroundColors blendedStartBackground(const StartBackgroundColors& from,
                                             const StartBackgroundColors& to, double progress) {
    auto blend = [&](const RgbaColor& a, const RgbaColor& b) {
        return blendColor(a, progress, b).value_or(a);
    };
    return {blend(from.leading, to.leading), blend(from.trailing, to.trailing),
            blend(from.underlay, to.underlay)};
}

double startPictureVeilOpacity(bool dark) { return dark ? 0.35 : 0.15; }

double startBackgroundOpacity(double transparency, bool reduceTransparency) {
    if (reduceTransparency) return 1;
    // A value that is not finite counts as no transparency, so the fill stays opaque; 0.5 gives
    // 0.64 and 1 still leaves 0.28.
    double t = std::isfinite(transparency) ? std::clamp(transparency, 0.0, 1.0) : 0;
    return 1 - 0.72 * t;
}

}  // namespace mirl
