/*
 * Works out the colours of a profile and its windows, and what a sidebar swipe between two
 * profiles shows. tintColor() picks one colour source by priority, and windowTint() turns it into
 * a window surface, with a branch of its own for private profiles. blendedProfileTint() mixes two
 * such surfaces by a progress between 0 and 1. Nothing here keeps state between calls.
 */
#include "core/profiles/ProfileTint.h"

#include <cmath>

#include "core/model/Profile.h"
#include "core/ui/ChromePalette.h"

namespace mirl {

RgbaColor presetColor(std::int64_t index) {
    const PaletteColor color = tabGroupColor(index);
    if (color.accent) return systemAccentColor();
    return {color.red, color.green, color.blue, 1};
}

RgbaColor privateTintColor() { return ChromePalette::privateTint(); }

// The darkest grey of the chrome: a private window is dark whatever the desktop's scheme.
RgbaColor privateSurfaceColor() { return ChromePalette::privateBackdrop(); }

namespace {

// A true result implies that personalization exists, which windowTint() relies on when it then
// reads tintStrength without a check.
bool usesOwnColorInPrivate(const Profile& profile) {
    return profile.personalization && profile.personalization->privateUsesProfileColor == true;
}

}  // namespace

RgbaColor tintColor(const Profile& profile) {
    if (profile.privateMode && !usesOwnColorInPrivate(profile)) return privateTintColor();
    if (const auto* theme = activeColorTheme(profile)) return baseColor(*theme).rgbComponents();
    if (profile.personalization && profile.personalization->customTint)
        return profile.personalization->customTint->rgbComponents();
    return presetColor(profile.tint);
}

RgbaColor windowTint(const Profile& profile, bool dark) {
    // The dark argument has no effect in this branch: a profile's own colour is computed as dark
    // here.
    if (profile.privateMode) {
        const RgbaColor surface = privateSurfaceColor();
        if (!usesOwnColorInPrivate(profile)) return surface;
        const RgbaColor own =
            ProfileColor::windowTint(tintColor(profile), true, profile.personalization->tintStrength);
        return blendColor(surface, 0.7, own).value_or(surface);
    }
    if (const auto* theme = activeColorTheme(profile)) return baseColor(*theme).rgbComponents();
    const double strength = profile.personalization ? profile.personalization->tintStrength : 0.06;
    return ProfileColor::windowTint(tintColor(profile), dark, strength);
}

double profileWindowTransparency(const Profile& profile) {
    if (!profile.personalization || !profile.personalization->windowTransparency) return 0;
    const double value = *profile.personalization->windowTransparency;
    // The finite test comes first because clamp would pass NaN through; 1.4 gives 1, infinity
    // gives 0.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0;
}

const Profile* profileSwipeTarget(const std::vector<Profile>& profiles, const Uuid& selected, double distance) {
    if (distance == 0) return nullptr;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        if (profiles[i].id != selected) continue;
        // A positive distance goes to the next entry, a negative one to the previous. The pointer
        // lies inside profiles and is invalid once that vector reallocates.
        if (distance > 0) return i + 1 < profiles.size() ? &profiles[i + 1] : nullptr;
        return i > 0 ? &profiles[i - 1] : nullptr;
    }
    return nullptr;
}

double profileSwipeProgress(double distance, double sidebarWidth) {
    double p = std::abs(distance);
    // A distance of -90 over a width of 300 gives 0.3; 450 gives 1.5, which is capped to 1.
    if (sidebarWidth >= 1) p /= sidebarWidth;
    return std::min(p, 1.0);
}

RgbaColor blendedProfileTint(const Profile& selected, const Profile* target, double progress, bool dark) {
    const RgbaColor from = windowTint(selected, dark);
    if (!target) return from;
    return blendColor(from, progress, windowTint(*target, dark)).value_or(from);
}

}  // namespace mirl
