/*
 * Covers the controls that edit a profile's colour: the pad that maps a point to hue and strength,
 * its keyboard steps and dots, the hex field and swatches, and the storing of an edit. The pad and
 * the controls take the current values and return new ones, so a result can be fed straight into
 * the next call. Hue runs from left to right over 0 to 1, strength from bottom to top over 0 to
 * 0.16, and 0.06 is the strength used when none can be read. Only the last test writes to a
 * profile, by comparing the values shown with the values edited.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/app/Appearance.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileColorPad.h"
#include "core/profiles/ProfileThemeControls.h"
#include "core/profiles/ProfileTint.h"

namespace mirl {
namespace theme_controls_tests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
namespace Pad = ProfileColorPad;

// An inset of 22 on each side leaves 300 - 44 = 256 by 208 - 44 = 164.
const Pad::Size pad{300, 208};

TEST(ColorPadTest, Geometry) {
    EXPECT_EQ(Pad::usableWidth(pad), 256);
    EXPECT_EQ(Pad::usableHeight(pad), 164);
    // Hue 0.5 gives 22 + 128 = 150; strength 0.08 is half of 0.16, so y is 22 + 82 = 104.
    EXPECT_EQ(Pad::markerPosition(pad, 0.5, 0.08), (Pad::Point{150, 104}));
    EXPECT_EQ(Pad::markerPosition(pad, 1, 0.16), (Pad::Point{278, 22}));
    // An unreadable hue counts as 0 and an unreadable strength as 0.06, which puts the marker at y
    // 124.5.
    EXPECT_EQ(Pad::markerPosition(pad, nan, nan), (Pad::Point{22, 22 + 164 * (1 - 0.06 / 0.16)}));
    EXPECT_EQ(Pad::markerPosition(pad, 3, -1), (Pad::Point{278, 186}));
    struct Case {
        Pad::Point point;
        double hue, strength;
    };
    // The way back from point to colour. Points outside the pad are held to its edges, and a NaN
    // point lands on hue 0 and strength 0, not on the default strength.
    const Case cases[] = {
        {{22, 22}, 0, 0.16}, {{400, 500}, 1, 0}, {{150, 104}, 0.5, 0.08}, {{nan, nan}, 0, 0}, {{-50, -50}, 0, 0.16},
    };
    for (const auto& c : cases) {
        auto at = Pad::colorAt(c.point, pad);
        EXPECT_NEAR(at.hue, c.hue, 1e-12) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(at.strength, c.strength, 1e-12) << c.point.x << "," << c.point.y;
    }
    // A pad narrower than its insets still maps.
    const Pad::Size tiny{30, 10};
    // 30 - 44 is negative, so the usable size stops at 1. That keeps the division valid: x 23 is
    // one point past the inset and already gives hue 1.
    EXPECT_EQ(Pad::usableWidth(tiny), 1);
    EXPECT_EQ(Pad::usableHeight(tiny), 1);
    EXPECT_EQ(Pad::colorAt({23, 22}, tiny).hue, 1);
}

TEST(ColorPadTest, DraggingPicksAHueOnlyWhenMovedSideways) {
    const RgbaColor fallback = presetColor(2);
    // The hue field is 0 here, but the three components decide the colour, so the knob's place
    // must come from displayHue().
    const ProfileColor hex{0, 0.5, 150.0 / 255, 176.0 / 255, 232.0 / 255};
    const Pad::Values start{hex, 0.08};
    const double hexHue = hex.displayHue();
    const double knobX = 22 + 256 * hexHue;
    // Straight up: the hex colour stays, the strength follows.
    auto up = Pad::applyDrag(start, fallback, {knobX, 22}, pad);
    EXPECT_EQ(up.selection, hex);
    EXPECT_DOUBLE_EQ(up.strength, 0.16);
    // Within a point sideways still keeps it.
    EXPECT_EQ(Pad::applyDrag(start, fallback, {knobX + 0.9, 60}, pad).selection, hex);
    // More than a point: a pure hue of full richness.
    auto side = Pad::applyDrag(start, fallback, {knobX + 2, 104}, pad);
    ASSERT_TRUE(side.selection);
    // Two points sideways on a width of 256 move the hue by 2/256.
    EXPECT_NEAR(side.selection->hue, hexHue + 2.0 / 256, 1e-12);
    EXPECT_EQ(side.selection->richness, 1);
    // The components must go, or they would still override the new hue.
    EXPECT_FALSE(side.selection->red);
    EXPECT_DOUBLE_EQ(side.strength, 0.08);
    // With no custom colour a vertical drag keeps the preset.
    const double presetX = 22 + 256 * ProfileColor::fromColor(fallback).displayHue();
    EXPECT_EQ(Pad::applyDrag({std::nullopt, 0.06}, fallback, {presetX, 186}, pad),
              (Pad::Values{std::nullopt, 0}));
}

TEST(ColorPadTest, Keys) {
    const RgbaColor fallback = presetColor(0);
    // 0.995 + 1/120 passes 1 and stops there. Wrapping round would throw the marker back to the
    // left edge.
    auto right = Pad::stepHue({ProfileColor{0.995, 1}, 0.06}, fallback, Pad::hueKeyStep);
    EXPECT_EQ(right.selection, (ProfileColor{1, 1}));
    // The marker stays at the right edge.
    EXPECT_EQ(Pad::markerPosition(pad, right.selection->displayHue(), 0.16).x, 278);
    EXPECT_EQ(Pad::stepHue({ProfileColor{0, 1}, 0.06}, fallback, -Pad::hueKeyStep).selection, (ProfileColor{0, 1}));
    // From the preset: its hue, written as a pure hue.
    auto fromPreset = Pad::stepHue({std::nullopt, 0.06}, fallback, Pad::hueKeyStep);
    EXPECT_NEAR(fromPreset.selection->hue, ProfileColor::fromColor(fallback).displayHue() + 1.0 / 120, 1e-12);
    EXPECT_DOUBLE_EQ(Pad::stepStrength({std::nullopt, 0.158}, Pad::strengthKeyStep).strength, 0.16);
    EXPECT_DOUBLE_EQ(Pad::stepStrength({std::nullopt, 0.002}, -Pad::strengthKeyStep).strength, 0);
    // An unreadable strength becomes the default itself, with no step added.
    EXPECT_DOUBLE_EQ(Pad::stepStrength({std::nullopt, nan}, Pad::strengthKeyStep).strength, 0.06);
}

TEST(ColorPadTest, AccessibilityValueAndSpectrum) {
    // Hue 0.5 is half of 360 degrees, and intensity is a share of 0.16: 0.06 / 0.16 is 37.5
    // percent, spoken as 38. Without a custom colour the hue comes from the second argument, or is
    // 0 when that is missing too.
    EXPECT_EQ(Pad::accessibilityValue({ProfileColor{0.5, 1}, 0.08}, std::nullopt), "hue 180 degrees, 50 percent intensity");
    EXPECT_EQ(Pad::accessibilityValue({std::nullopt, 0.06}, std::nullopt), "hue 0 degrees, 38 percent intensity");
    EXPECT_EQ(Pad::accessibilityValue({std::nullopt, 0.16}, RgbaColor{0, 0, 1, 1}), "hue 240 degrees, 100 percent intensity");
    auto colors = Pad::spectrum();
    // Thirteen stops make twelve steps of hue, so stop 6 is hue 0.5 and the last stop is the same
    // red as the first.
    ASSERT_EQ(colors.size(), 13u);
    EXPECT_EQ(colors.front(), colors.back());
    EXPECT_NEAR(colors[0].red, 0.86, 1e-12);
    EXPECT_NEAR(colors[0].green, 0.86 * (1 - 0.58), 1e-12);
    EXPECT_EQ(colors[6], (ProfileColor{0.5, 1}.rgbComponents()));
}

TEST(ColorPadTest, Dots) {
    // 300 × 208: 11 columns of 25.6, 7 rows of 27.33.
    auto rest = Pad::dots(pad, {150, 104}, 0);
    ASSERT_EQ(rest.size(), 77u);
    for (const auto& dot : rest) EXPECT_EQ(dot.diameter, 3.5);
    // Dot positions are computed, so they are looked up with a small tolerance. A miss records a
    // failure and returns an empty dot, which lets the rest of the test go on.
    auto at = [](const std::vector<Pad::Dot>& dots, double x, double y) {
        for (const auto& d : dots)
            if (std::abs(d.x - x) < 1e-9 && std::abs(d.y - y) < 1e-9) return d;
        ADD_FAILURE() << "no dot at " << x << "," << y;
        return Pad::Dot{};
    };
    // The cross through the knob is brighter; the corner is not.
    EXPECT_NEAR(at(rest, 150, 22).opacity, 0.42, 1e-9);
    EXPECT_NEAR(at(rest, 22, 22).opacity, 0.2, 1e-9);
    // Fully dragging, a dot grows by 12 times the square of (1 - distance / 68). At 51.2 points
    // that is about 0.73, at the knob the full 12, and the corner, some 152 points away, stays at
    // 3.5.
    auto dragging = Pad::dots(pad, {150, 104}, 1);
    // Two columns away (51.2 points) the dots swell less.
    EXPECT_NEAR(at(dragging, 98.8, 104).diameter, 3.5 + 12 * std::pow(1 - 51.2 / 68, 2), 1e-9);
    EXPECT_NEAR(at(dragging, 22, 22).diameter, 3.5, 1e-9);
    // Row 3 of 0 to 6 lies at 22 + 82 = 104, exactly under the knob.
    const auto& nearest = at(dragging, 150, 22 + 164.0 / 6 * 3);
    EXPECT_NEAR(nearest.diameter, 15.5, 1e-9);
    EXPECT_NEAR(nearest.opacity, 0.42 + 0.3, 1e-9);
    // The last argument limits the dots: 0 gives none, and 1 leaves nothing below the top row.
    EXPECT_TRUE(Pad::dots(pad, {150, 104}, 1, 0).empty());
    for (const auto& dot : Pad::dots(pad, {150, 104}, 1, 1)) EXPECT_EQ(dot.y, 22);
}

TEST(ThemeControlsTest, HexCommits) {
    namespace C = ProfileThemeControls;
    const ThemeValues preset{2, std::nullopt, 0.06, 0};
    const ProfileColor expected{0, 0.5, 150.0 / 255, 176.0 / 255, 232.0 / 255};
    // Outer spaces, letter case and a # in any place are ignored, and the field then shows the
    // plain upper-case form. The preset number stays stored under the custom colour.
    for (const char* typed : {"96B0E8", "#96b0e8", "  96b0e8 \n", "96#B0E8"}) {
        auto commit = C::commitHex(preset, typed);
        EXPECT_FALSE(commit.invalid) << typed;
        EXPECT_EQ(commit.values.customTint, expected) << typed;
        EXPECT_EQ(commit.values.tint, 2) << typed;
        EXPECT_EQ(commit.hex, "96B0E8") << typed;
        EXPECT_EQ(C::currentHex(commit.values), "96B0E8") << typed;
    }
    // Too short, too long, not hexadecimal, empty, or split by an inner space. The values stay
    // untouched and the text comes back as typed, so the user can correct it.
    for (const char* typed : {"96B0E", "96B0E8A", "96B0EZ", "", "  ", "0x96B0", "96 B0E8"}) {
        auto commit = C::commitHex(preset, typed);
        EXPECT_TRUE(commit.invalid) << typed;
        EXPECT_EQ(commit.values, preset) << typed;
        EXPECT_EQ(commit.hex, typed) << typed;
    }
}

TEST(ThemeControlsTest, TheAccentSwatchKeepsFollowingTheAccent) {
    namespace C = ProfileThemeControls;
    // The appearance object is shared by the whole process, so the accent is taken away again
    // before the test ends.
    MirlAppearance::shared().accentDidChange(RgbaColor{0.2, 0.4, 0.6, 1});
    const ThemeValues accent{6, std::nullopt, 0.06, 0};
    EXPECT_EQ(C::currentHex(accent), "336699");
    // Entering the colour already shown must not store it as a custom tint, which would stop the
    // swatch from following the accent. One digit of difference does store it.
    auto unchanged = C::commitHex(accent, "#336699");
    EXPECT_FALSE(unchanged.invalid);
    EXPECT_EQ(unchanged.values, accent);
    auto changed = C::commitHex(accent, "33669A");
    EXPECT_TRUE(changed.values.customTint);
    MirlAppearance::shared().accentDidChange(std::nullopt);
    EXPECT_EQ(C::currentHex(accent), "3685E3");
}

TEST(ThemeControlsTest, SwatchesAndReset) {
    namespace C = ProfileThemeControls;
    ThemeValues values{2, ProfileColor{0.3, 1}, 0.12, 0.5};
    // While a custom colour is set, the preset beneath it does not count as selected.
    EXPECT_FALSE(C::swatchSelected(values, 2));
    // Choosing a preset drops the custom colour but keeps strength and transparency; a reset also
    // puts those two back.
    values = C::selectPreset(values, 4);
    EXPECT_EQ(values, (ThemeValues{4, std::nullopt, 0.12, 0.5}));
    EXPECT_TRUE(C::swatchSelected(values, 4));
    EXPECT_FALSE(C::swatchSelected(values, 2));
    values = C::reset(values);
    EXPECT_EQ(values, (ThemeValues{0, std::nullopt, 0.06, 0}));
    EXPECT_EQ(C::intensityText(values.strength), "38% intensity");
    EXPECT_EQ(C::intensityText(0.5), "100% intensity");
    EXPECT_EQ(C::intensityText(nan), "38% intensity");
    EXPECT_EQ(C::currentHex(values), "F1D691");
    EXPECT_EQ(C::names[6], std::string("system accent"));
}

// The settings' colour controls store each edit as it comes: a tint alone leaves a profile
// without a personalisation as it is; any other field makes one with its defaults first.
TEST(ThemeEditTest, StoresOnlyTheChangedFieldCreatingThePersonalisationWhenNeeded) {
    namespace C = ProfileThemeControls;
    Profile plain;
    plain.tint = 1;
    // Reading a profile without a personalisation gives the defaults and creates nothing.
    const auto shown = C::themeValues(plain);
    EXPECT_EQ(shown.strength, 0.06);
    EXPECT_EQ(shown.transparency, 0);
    EXPECT_FALSE(shown.customTint);

    auto tinted = plain;
    auto edit = shown;
    edit.tint = 3;
    C::applyThemeEdit(tinted, shown, edit);
    EXPECT_EQ(tinted.tint, 3);
    EXPECT_FALSE(tinted.personalization);

    auto stronger = plain;
    edit = shown;
    // Beyond the scale, so 0.16 is what gets stored.
    edit.strength = 0.5;
    C::applyThemeEdit(stronger, shown, edit);
    ASSERT_TRUE(stronger.personalization);
    EXPECT_EQ(stronger.personalization->tintStrength, 0.16);
    EXPECT_FALSE(stronger.personalization->windowTransparency);
    EXPECT_FALSE(stronger.personalization->customTint);

    // A stored transparency out of range reads limited, and an edit of another field keeps it.
    Profile clear;
    clear.personalization = Personalization{};
    clear.personalization->windowTransparency = 3;
    const auto clearShown = C::themeValues(clear);
    EXPECT_EQ(clearShown.transparency, 1);
    edit = clearShown;
    edit.customTint = ProfileColor::fromColor({0.2, 0.4, 0.6, 1});
    C::applyThemeEdit(clear, clearShown, edit);
    EXPECT_EQ(clear.personalization->windowTransparency, 3);
    EXPECT_TRUE(clear.personalization->customTint);
    // Read again so that the next comparison starts from the stored state; only transparency then
    // differs, and 0.4 replaces the 3.
    edit = C::themeValues(clear);
    const auto before = edit;
    edit.transparency = 0.4;
    C::applyThemeEdit(clear, before, edit);
    EXPECT_EQ(clear.personalization->windowTransparency, 0.4);
}

}  // namespace theme_controls_tests
}  // namespace mirl
