/*
 * Follows a profile's colour from storage to the window surface. A ProfileColor holds a hue and
 * richness, or three exact components, and turns into RGB; tintColor then picks between theme,
 * custom colour, preset and private grey; windowTint mixes the choice into a light or dark base by
 * strength. During a swipe between profiles, two such surfaces are blended by how far the swipe
 * has gone. The expected numbers are written to four decimals, and many cases feed in NaN,
 * infinity or values out of range, because stored colours must still give something that can be
 * drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/app/Appearance.h"
#include "core/base/Json.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileTint.h"
#include "core/windows/WindowProfileTint.h"
#include "support/WindowFixture.h"

namespace mirl {
namespace tint_tests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The tolerance fits the four decimals in the tables. Alpha is compared exactly, since these
// colours must be opaque.
void expectColor(const RgbaColor& actual, double red, double green, double blue, const std::string& what) {
    EXPECT_NEAR(actual.red, red, 1e-4) << what;
    EXPECT_NEAR(actual.green, green, 1e-4) << what;
    EXPECT_NEAR(actual.blue, blue, 1e-4) << what;
    EXPECT_EQ(actual.alpha, 1) << what;
}

ProfileColor hueColor(double hue, double richness) { return ProfileColor{hue, richness}; }
// Hue 0 and richness 0.5 lie beneath the components, so a set that cannot be used shows up as the
// default colour 0.86, 0.4902, 0.4902.
ProfileColor exactColor(std::optional<double> red, std::optional<double> green, std::optional<double> blue) {
    return ProfileColor{0, 0.5, red, green, blue};
}

TEST(ProfileColorTest, RgbComponents) {
    struct Case {
        const char* what;
        ProfileColor color;
        double red, green, blue;
    };
    // A hue colour has brightness 0.86 and saturation 0.28 + 0.30 × richness. Richness 0.5 gives
    // 0.43, and 0.86 × 0.57 = 0.4902; richness 1 gives 0.58 and 0.3612. Richness is held to 0 to 1
    // and NaN reads as 0.5, while the hue wraps, so -0.25 equals 0.75. Exact components count only
    // when the three are present and finite, and are then clamped one by one.
    const Case cases[] = {
        {"default", hueColor(0, 0.5), 0.86, 0.4902, 0.4902},
        {"hue 0 rich", hueColor(0, 1), 0.86, 0.3612, 0.3612},
        {"hue 0.5", hueColor(0.5, 0.5), 0.4902, 0.86, 0.86},
        {"hue -0.25", hueColor(-0.25, 1), 0.6106, 0.3612, 0.86},
        {"hue 0.75", hueColor(0.75, 1), 0.6106, 0.3612, 0.86},
        {"hue 1 wraps to 0", hueColor(1, 1), 0.86, 0.3612, 0.3612},
        {"richness NaN", hueColor(0, nan), 0.86, 0.4902, 0.4902},
        {"richness -3", hueColor(0, -3), 0.86, 0.6192, 0.6192},
        {"richness 0", hueColor(0, 0), 0.86, 0.6192, 0.6192},
        {"richness 7", hueColor(0, 7), 0.86, 0.3612, 0.3612},
        {"hue NaN", hueColor(nan, 1), 0.86, 0.3612, 0.3612},
        {"hue infinite", hueColor(inf, 1), 0.86, 0.3612, 0.3612},
        {"components clamped", exactColor(1.2, -0.1, 0.5), 1, 0, 0.5},
        {"blue absent", exactColor(1.2, -0.1, std::nullopt), 0.86, 0.4902, 0.4902},
        {"green infinite", exactColor(1.2, inf, 0.5), 0.86, 0.4902, 0.4902},
        {"hex 96B0E8", exactColor(150.0 / 255, 176.0 / 255, 232.0 / 255), 150.0 / 255, 176.0 / 255, 232.0 / 255},
    };
    for (const auto& c : cases) expectColor(c.color.rgbComponents(), c.red, c.green, c.blue, c.what);
}

TEST(ProfileColorTest, DisplayHue) {
    struct Case {
        const char* what;
        ProfileColor color;
        double hue;
    };
    // A hue of exactly 1 stays 1, so that a marker at the right edge does not jump to the left.
    // Exact components give the hue they work out to: for 1, 0, 0.5 that is -1/12, wrapped to
    // 11/12. Grey has no hue of its own, so the stored one is used.
    const Case cases[] = {
        {"hue 1 stays at the edge", hueColor(1.0, 0.5), 1.0},
        {"hue 2.25", hueColor(2.25, 0.5), 0.25},
        {"hue -0.25", hueColor(-0.25, 1), 0.75},
        {"hue NaN", hueColor(nan, 1), 0},
        {"grey keeps its hue", ProfileColor{0.3, 0.5, 0.5, 0.5, 0.5}, 0.3},
        {"grey with hue 1 wraps", ProfileColor{1.0, 0.5, 0.5, 0.5, 0.5}, 0},
        {"blue", exactColor(0, 0, 1), 2.0 / 3},
        {"red", exactColor(1, 0, 0), 0},
        {"green", exactColor(0, 1, 0), 1.0 / 3},
        {"magenta side", exactColor(1, 0, 0.5), 1 - 1.0 / 12},
        {"a non-finite component reads the hue colour", ProfileColor{0.5, 0.5, nan, 0.2, 0.1}, 0.5},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.color.displayHue(), c.hue, 1e-4) << c.what;
}

TEST(ProfileColorTest, FromColorKeepsComponentsUnclamped) {
    // Alpha is dropped here, and clamping waits until the colour is turned into RGB.
    auto color = ProfileColor::fromColor({1.5, -0.5, 0.25, 0.3});
    EXPECT_EQ(color, (ProfileColor{0, 0.5, 1.5, -0.5, 0.25}));
}

TEST(ProfileColorTest, WindowTint) {
    const RgbaColor defaultTint = ProfileColor{}.rgbComponents();
    struct Case {
        const char* what;
        bool dark;
        double strength;
        double red, green, blue;
    };
    // Strength 0 is the bare base, 0.88 in light and 0.15 in dark. At full strength the light
    // surface goes 92 percent of the way to the tint: 0.88 - 0.92 × 0.3898 = 0.5214. The default
    // 0.06 goes only about 6 percent, so the curve is not a straight line. Strength is held to 0
    // to 0.16.
    const Case cases[] = {
        {"light 0", false, 0, 0.88, 0.88, 0.88},
        {"light default", false, 0.06, 0.8788, 0.8570, 0.8570},
        {"light full", false, 0.16, 0.8616, 0.5214, 0.5214},
        {"dark 0", true, 0, 0.15, 0.15, 0.15},
        {"dark full, capped", true, 0.16, 0.4174, 0.2301, 0.2301},
        {"strength 5 is full", false, 5, 0.8616, 0.5214, 0.5214},
        {"strength -1 is none", false, -1, 0.88, 0.88, 0.88},
        {"strength NaN is the default", false, nan, 0.8788, 0.8570, 0.8570},
    };
    for (const auto& c : cases)
        expectColor(ProfileColor::windowTint(defaultTint, c.dark, c.strength), c.red, c.green, c.blue, c.what);
}

TEST(ProfileColorTest, DarkSurfacesNeverPassTheLuminanceCap) {
    // Full richness and full strength at 24 hues, because hues differ greatly in luminance at the
    // same brightness. The tiny allowance is for rounding.
    for (double hue = 0; hue < 1; hue += 1.0 / 24) {
        auto surface = ProfileColor::windowTint(ProfileColor{hue, 1}.rgbComponents(), true, 0.16);
        const double luminance = relativeLuminance(surface);
        EXPECT_LE(luminance, 0.065 + 1e-9) << hue;
    }
    // A surface that a colour which cannot be read would give is the default colour's.
    expectColor(ProfileColor::windowTint({nan, 0, 0, 1}, false, 0.16), 0.8616, 0.5214, 0.5214, "NaN tint");
}

TEST(ProfileColorTest, JsonForms) {
    // Components that are absent are left out of the text rather than written as null.
    EXPECT_EQ(encodeDocument(ProfileColor{0.25, 1}), R"({"hue":0.25,"richness":1})");
    // Reading takes null as absent and passes over keys it does not know.
    auto hex = decodeDocument<ProfileColor>(R"({"richness":0.5,"hue":0,"red":0.5,"green":null,"blue":1,"x":2})");
    EXPECT_EQ(hex, (ProfileColor{0, 0.5, 0.5, std::nullopt, 1}));
    // Hue and richness are both required, and a number given as a string is an error, not a
    // fallback.
    for (const char* bad : {R"({"richness":0.5})", R"({"hue":0})", R"({"hue":"0","richness":0.5})",
                            R"({"hue":0,"richness":0.5,"red":"1"})"})
        EXPECT_ANY_THROW(decodeDocument<ProfileColor>(bad)) << bad;
}

Profile profileWith(std::int64_t tint, bool privateMode = false) {
    Profile profile;
    profile.tint = tint;
    profile.privateMode = privateMode;
    return profile;
}

// Transparency is left unset, so tests that need it set it themselves.
Personalization personalization(std::optional<ProfileColor> custom, double strength = 0.06,
                                std::optional<bool> privateUses = std::nullopt) {
    Personalization p;
    p.customTint = custom;
    p.tintStrength = strength;
    p.privateUsesProfileColor = privateUses;
    return p;
}

// Installs the theme and makes it the active one. Both the matching ID and the enabled flag are
// needed for a theme to apply, and the tests take them away one at a time.
void giveTheme(Profile& profile, std::map<std::string, ProfileColor> colors, bool enabled = true) {
    InstalledExtension theme;
    theme.enabled = enabled;
    theme.colorTheme = ExtensionColorTheme{std::move(colors)};
    profile.extensions.push_back(theme);
    profile.activeThemeID = theme.id;
}

TEST(ProfileTintTest, Presets) {
    // The accent is shared by the process; clearing it first keeps the result independent of tests
    // that ran before.
    MirlAppearance::shared().accentDidChange(std::nullopt);
    struct Case {
        std::int64_t tint;
        double red, green, blue;
    };
    // 6 stands for the accent. Other numbers wrap over the six presets, so 7 and 13 both mean 1,
    // and -1 means 5, where a plain C++ remainder would stay negative.
    const Case cases[] = {
        {0, 241.0 / 255, 214.0 / 255, 145.0 / 255}, {1, 0.92, 0.66, 0.20}, {2, 0.59, 0.69, 0.91},
        {5, 0.66, 0.58, 0.84}, {7, 0.92, 0.66, 0.20}, {13, 0.92, 0.66, 0.20}, {-1, 0.66, 0.58, 0.84},
        {6, 0.21, 0.52, 0.89},
    };
    for (const auto& c : cases)
        expectColor(tintColor(profileWith(c.tint)), c.red, c.green, c.blue, std::to_string(c.tint));
    // The accent preset follows the desktop's accent.
    MirlAppearance::shared().accentDidChange(RgbaColor{0.1, 0.8, 0.3, 1});
    expectColor(tintColor(profileWith(6)), 0.1, 0.8, 0.3, "desktop accent");
    MirlAppearance::shared().accentDidChange(std::nullopt);
    expectColor(tintColor(profileWith(6)), 0.21, 0.52, 0.89, "accent gone");
}

TEST(ProfileTintTest, DesktopAccentOutsideTheRangeIsNone) {
    // One component that is not a number from 0 to 1 rejects the whole accent.
    EXPECT_EQ(accentFromDesktop(0.2, 0.4, 0.6), (RgbaColor{0.2, 0.4, 0.6, 1}));
    EXPECT_FALSE(accentFromDesktop(-1, -1, -1));
    EXPECT_FALSE(accentFromDesktop(0.2, 1.5, 0.6));
    EXPECT_FALSE(accentFromDesktop(nan, 0.4, 0.6));
}

TEST(ProfileTintTest, CustomTintAndTheme) {
    Profile profile = profileWith(2);
    profile.personalization = personalization(ProfileColor{0.5, 0.5}, 0.16);
    expectColor(tintColor(profile), 0.4902, 0.86, 0.86, "custom over preset");
    // A theme wins over the profile's own colour, and strength no longer applies.
    giveTheme(profile, {{"toolbar", exactColor(0.2, 0.3, 0.4)}, {"popup", exactColor(0.9, 0.9, 0.9)}});
    expectColor(tintColor(profile), 0.2, 0.3, 0.4, "theme toolbar");
    // The theme's colour is the surface as it stands: neither the dark base nor its luminance cap
    // changes it.
    expectColor(windowTint(profile, true), 0.2, 0.3, 0.4, "theme surface");
    // The frame colour comes before the toolbar colour, and the toolbar before the popup.
    profile.extensions.back().colorTheme->colors["frame"] = exactColor(0.6, 0.5, 0.4);
    expectColor(tintColor(profile), 0.6, 0.5, 0.4, "theme frame");
    // An active theme with no colours still wins, and gives the default colour instead of the
    // custom one.
    profile.extensions.back().colorTheme->colors.clear();
    expectColor(tintColor(profile), 0.86, 0.4902, 0.4902, "theme without colours");
    // A disabled theme, or none named, leaves the custom colour.
    profile.extensions.back().enabled = false;
    expectColor(tintColor(profile), 0.4902, 0.86, 0.86, "disabled theme");
    profile.extensions.back().enabled = true;
    profile.activeThemeID.reset();
    expectColor(tintColor(profile), 0.4902, 0.86, 0.86, "theme removed");
}

TEST(ProfileTintTest, PrivateProfiles) {
    // A private profile is grey unless it asks for its own colour, even with a theme active. An
    // unset choice and an explicit false act alike.
    Profile plain = profileWith(2, true);
    giveTheme(plain, {{"frame", exactColor(0.2, 0.3, 0.4)}});
    expectColor(tintColor(plain), 0.72, 0.72, 0.72, "private tint");
    expectColor(windowTint(plain, false), 0.065, 0.065, 0.065, "private surface");
    plain.personalization = personalization(ProfileColor{0.5, 0.5}, 0.16, false);
    expectColor(tintColor(plain), 0.72, 0.72, 0.72, "private colour off");
    expectColor(windowTint(plain, true), 0.065, 0.065, 0.065, "private colour off surface");

    Profile own = plain;
    own.personalization->privateUsesProfileColor = true;
    // Its own colour; themes never apply to private profiles.
    expectColor(tintColor(own), 0.4902, 0.86, 0.86, "private own colour");
    // The private surface goes 70 percent of the way from 0.065 to the dark surface. It starts
    // from the dark surface in light mode as well, so both passes expect the same colour.
    const RgbaColor darkSurface = ProfileColor::windowTint(tintColor(own), true, 0.16);
    for (bool dark : {false, true}) {
        auto surface = windowTint(own, dark);
        expectColor(surface, 0.065 + (darkSurface.red - 0.065) * 0.7, 0.065 + (darkSurface.green - 0.065) * 0.7,
                    0.065 + (darkSurface.blue - 0.065) * 0.7, dark ? "private own dark" : "private own light");
    }
    // With the custom colour gone, the profile's own colour is its preset, number 2.
    own.personalization->customTint.reset();
    expectColor(tintColor(own), 0.59, 0.69, 0.91, "private preset");
}

TEST(ProfileTintTest, WindowTintOfAProfile) {
    Profile none = profileWith(0);
    none.tint = 3;
    // Without a personalisation the strength is 0.06.
    auto expected = ProfileColor::windowTint(presetColor(3), false, 0.06);
    EXPECT_EQ(windowTint(none, false), expected);
    // A stored strength of 0 is a real choice and must not be taken for a missing one, which would
    // read as 0.06.
    none.personalization = personalization(std::nullopt, 0);
    expectColor(windowTint(none, false), 0.88, 0.88, 0.88, "strength 0 light");
    expectColor(windowTint(none, true), 0.15, 0.15, 0.15, "strength 0 dark");
}

TEST(ProfileTintTest, WindowTransparency) {
    struct Case {
        std::optional<double> stored;
        double expected;
    };
    // Finite values are held to 0 to 1. Infinity counts as unreadable and gives 0, not the upper
    // limit.
    const Case cases[] = {{std::nullopt, 0}, {0.4, 0.4}, {1.7, 1}, {-0.2, 0}, {nan, 0}, {inf, 0}};
    for (const auto& c : cases) {
        Profile profile;
        profile.personalization = Personalization{};
        profile.personalization->windowTransparency = c.stored;
        EXPECT_EQ(profileWindowTransparency(profile), c.expected);
    }
    EXPECT_EQ(profileWindowTransparency(Profile{}), 0);
}

TEST(ProfileSwipeTest, TargetAndProgress) {
    // The expected targets are pointers into this vector, so it must not grow or be copied before
    // the comparison.
    std::vector<Profile> profiles{profileWith(0), profileWith(1), profileWith(2)};
    const auto &a = profiles[0], &b = profiles[1], &c = profiles[2];
    struct Case {
        const char* what;
        Uuid selected;
        double distance;
        const Profile* target;
    };
    // A positive distance leads to the next profile and a negative one to the previous. There is
    // no wrapping at the ends.
    const Case cases[] = {
        {"B forward", b.id, 40, &c},  {"B back", b.id, -40, &a},      {"no swipe", b.id, 0, nullptr},
        {"A back", a.id, -40, nullptr}, {"C forward", c.id, 10, nullptr}, {"unknown", Uuid::make(), 40, nullptr},
    };
    for (const auto& k : cases) EXPECT_EQ(profileSwipeTarget(profiles, k.selected, k.distance), k.target) << k.what;

    // Progress is the distance without its sign, divided by the width and capped at 1.
    EXPECT_DOUBLE_EQ(profileSwipeProgress(-130, 260), 0.5);
    EXPECT_DOUBLE_EQ(profileSwipeProgress(1000, 260), 1);
    // A width below 1 counts as 1; dividing by 0.5 would give 0.6.
    EXPECT_DOUBLE_EQ(profileSwipeProgress(0.3, 0.5), 0.3);
    EXPECT_DOUBLE_EQ(profileSwipeProgress(0, 260), 0);
}

TEST(ProfileSwipeTest, BlendMovesFromTheSelectedSurfaceToTheTarget) {
    Profile a = profileWith(0), b = profileWith(2);
    b.personalization = personalization(std::nullopt, 0.16);
    const auto from = windowTint(a, false), to = windowTint(b, false);
    // With no target, no progress or an unreadable progress, the selected surface comes back
    // exactly, so equality is checked without a tolerance.
    EXPECT_EQ(blendedProfileTint(a, nullptr, 0.5, false), from);
    EXPECT_EQ(blendedProfileTint(a, &b, 0, false), from);
    expectColor(blendedProfileTint(a, &b, 1, false), to.red, to.green, to.blue, "end");
    // Each channel is mixed in a straight line, so half way is the plain average.
    expectColor(blendedProfileTint(a, &b, 0.5, false), (from.red + to.red) / 2, (from.green + to.green) / 2,
                (from.blue + to.blue) / 2, "half");
    EXPECT_EQ(blendedProfileTint(a, &b, nan, false), from);
}

class WindowTintTest : public test::WindowTest {};

TEST_F(WindowTintTest, HalfASwipeBlendsTheSurfaceButNotTheTransparency) {
    auto prefs = window->preferences();
    // The swipe is measured against the sidebar width, so the 130 used below is half of it.
    prefs.sidebarWidth = 260;
    window->setPreferences(prefs);
    // The list is a copy; the changes reach the app only when it is assigned back, which must
    // happen before the surfaces are read.
    auto profiles = app.profiles.get();
    profiles[1].personalization = personalization(ProfileColor{0.5, 1}, 0.16);
    profiles[1].personalization->windowTransparency = 0.8;
    // Strength 0 makes the selected surface plain 0.88, which keeps the blend below easy to work
    // out.
    profiles[0].personalization = personalization(std::nullopt, 0);
    profiles[0].personalization->windowTransparency = 0.2;
    app.profiles = profiles;
    window->selectProfile(first, false);

    EXPECT_EQ(profileSwipeTarget(*window, window->profileSwitch), nullptr);
    expectColor(blendedProfileTint(*window, window->profileSwitch, false), 0.88, 0.88, 0.88, "at rest");
    window->profileSwitch.swipeDistance = 130;
    ASSERT_NE(profileSwipeTarget(*window, window->profileSwitch), nullptr);
    EXPECT_EQ(profileSwipeTarget(*window, window->profileSwitch)->id, second);
    EXPECT_DOUBLE_EQ(profileSwipeProgress(*window, window->profileSwitch), 0.5);
    const auto target = windowTint(app.profiles.get()[1], false);
    expectColor(blendedProfileTint(*window, window->profileSwitch, false), (0.88 + target.red) / 2,
                (0.88 + target.green) / 2, (0.88 + target.blue) / 2, "half swipe");
    // Transparency stays that of the selected profile; blending would have given 0.5 here.
    EXPECT_DOUBLE_EQ(profileWindowTransparency(*window), 0.2);
    // The first profile has none before it, so the surface stays at rest however far the swipe
    // goes.
    window->profileSwitch.swipeDistance = -130;
    EXPECT_EQ(profileSwipeTarget(*window, window->profileSwitch), nullptr);
    expectColor(blendedProfileTint(*window, window->profileSwitch, false), 0.88, 0.88, 0.88,
                "nothing before the first");
}

}  // namespace tint_tests
}  // namespace mirl
