/*
 * Computes the theme values that the controls show and edit, and carries edits back into a
 * profile. `themeValues` reads a profile into plain values, the editing functions return changed
 * copies, and `applyThemeEdit` writes back the fields that differ. A custom colour lies over the
 * preset: the preset index stays underneath, and choosing a swatch removes the custom colour.
 */
#include "core/profiles/ProfileThemeControls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/model/Profile.h"
#include "core/profiles/ProfileTint.h"

namespace mirl::ProfileThemeControls {

RgbaColor currentColor(const ThemeValues& values) {
    if (values.customTint) return values.customTint->rgbComponents();
    return presetColor(values.tint);
}

std::string currentHex(const ThemeValues& values) {
    const RgbaColor c = ProfileColor::fromColor(currentColor(values)).rgbComponents();
    // Room for six digits and the terminating zero. Components are rounded to the nearest step, so
    // 0.5 becomes 127.5, then 128, and is written as 80.
    char text[8];
    std::snprintf(text, sizeof text, "%02lX%02lX%02lX", std::lround(c.red * 255), std::lround(c.green * 255),
                  std::lround(c.blue * 255));
    return text;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string upper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

HexCommit commitHex(const ThemeValues& values, const std::string& typed) {
    std::size_t begin = 0, end = typed.size();
    while (begin < end && isSpace(typed[begin])) ++begin;
    while (end > begin && isSpace(typed[end - 1])) --end;
    std::string text;
    for (std::size_t i = begin; i < end; ++i)
        if (typed[i] != '#') text += typed[i];
    // This must come before the colour is built: committing the field untouched would otherwise
    // freeze the accent's present colour as a custom one.
    if (values.tint == 6 && !values.customTint && upper(text) == currentHex(values))
        return {values, typed, false};
    bool valid = text.size() == 6;
    // The cast matters because `isxdigit` is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    for (char c : text) valid = valid && std::isxdigit(static_cast<unsigned char>(c));
    if (!valid) return {values, typed, true};
    // Cannot throw, as the text is known to be six hexadecimal digits. FF8000 splits into 255, 128
    // and 0, giving red 1, green about 0.502 and blue 0.
    const unsigned long v = std::stoul(text, nullptr, 16);
    HexCommit commit{values, upper(text), false};
    commit.values.customTint =
        ProfileColor{0, 0.5, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
    return commit;
}

ThemeValues selectPreset(const ThemeValues& values, std::int64_t index) {
    ThemeValues next = values;
    next.tint = index;
    next.customTint.reset();
    return next;
}

bool swatchSelected(const ThemeValues& values, std::int64_t index) {
    // With a custom colour set no swatch is selected, although `tint` still holds the last preset.
    return values.tint == index && !values.customTint;
}

ThemeValues reset(const ThemeValues& values) {
    ThemeValues next = values;
    next.tint = 0;
    next.customTint.reset();
    next.strength = 0.06;
    next.transparency = 0;
    return next;
}

std::string intensityText(double strength) {
    // A strength of 0.08 is half of 0.16 and reads "50% intensity".
    return std::to_string(std::lround(clampedTintStrength(strength) / 0.16 * 100)) + "% intensity";
}

ThemeValues themeValues(const Profile& profile) {
    ThemeValues values;
    values.tint = profile.tint;
    if (const auto& personalization = profile.personalization) {
        values.customTint = personalization->customTint;
        values.strength = personalization->tintStrength;
        const double transparency = personalization->windowTransparency.value_or(0);
        // Clamping alone would let a NaN through, since its comparisons are all false.
        values.transparency = std::isfinite(transparency) ? std::clamp(transparency, 0.0, 1.0) : 0;
    }
    return values;
}

// Compares the edit with what was shown, not with what is stored. A stored transparency of 1.5 is
// shown as 1, and an edit of the strength alone leaves the 1.5 in place.
void applyThemeEdit(Profile& profile, const ThemeValues& shown, const ThemeValues& edited) {
    if (edited.tint != shown.tint) profile.tint = edited.tint;
    const bool custom = edited.customTint != shown.customTint, strength = edited.strength != shown.strength,
               transparency = edited.transparency != shown.transparency;
    if (!custom && !strength && !transparency) return;
    if (!profile.personalization) profile.personalization = Personalization{};
    auto& personalization = *profile.personalization;
    if (custom) personalization.customTint = edited.customTint;
    if (strength) personalization.tintStrength = Personalization::limitedTintStrength(edited.strength);
    if (transparency)
        personalization.windowTransparency = Personalization::limitedWindowTransparency(edited.transparency);
}

}  // namespace mirl::ProfileThemeControls
