/*
 * Covers what the widget menu and the gallery offer, and the colours painted behind the start
 * page. Menu entries depend on the widget's id, while gallery rows also read the profile's record
 * to tell whether a widget is on the page. The background is a leading and a trailing colour over
 * an underlay, chosen from private mode, an active theme, the background setting and the tint
 * strength.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/model/Profile.h"
#include "core/start/StartBackgroundColors.h"
#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetMenu.h"
#include "core/ui/ChromePalette.h"

using namespace mirl;

TEST(StartWidgetMenu, ItemsPerKind) {
    using I = StartWidgetMenuItem;
    // The order of the items matters, because the vectors are compared element by element. An
    // unknown id such as "odd" still gets size and move.
    struct Case {
        const char* id;
        std::vector<I> items;
    };
    const Case cases[] = {
        {"search", {I::size, I::largerText, I::move}},
        {"pins", {I::size, I::siteStyle, I::largerText, I::items, I::move}},
        {"clock", {I::size, I::clock24Hour, I::clockSeconds, I::largerText, I::move}},
        {"weather", {I::size, I::largerText, I::weatherSettings, I::move}},
        {"checklist", {I::size, I::largerText, I::hideCompleted, I::items, I::move}},
        {"worldClock", {I::size, I::largerText, I::places, I::clock24Hour, I::move}},
        {"calendar", {I::size, I::move}},
        {"browsingTime", {I::size, I::move}},
        {"odd", {I::size, I::move}},
    };
    for (const auto& c : cases) EXPECT_EQ(startWidgetMenuItems(c.id), c.items) << c.id;
    EXPECT_EQ(startWidgetSizeChoices("search"), (std::vector<StartWidgetSize>{StartWidgetSize::banner}));
    EXPECT_EQ(startWidgetSizeChoices("clock").size(), 5u);
    EXPECT_EQ(startWidgetHideTitle("search", true), "hide search bar");
    EXPECT_EQ(startWidgetHideTitle("search", false), "hide widget");
    Personalization p;
    // Without a stored limit four items are shown, and a stored 30 is capped at 12.
    EXPECT_EQ(startWidgetItemsShown(p, "recent"), 4);
    p.widgetOptions = std::map<std::string, StartWidgetOptions>{{"recent", {}}};
    p.widgetOptions->at("recent").itemLimit = 30;
    EXPECT_EQ(startWidgetItemsShown(p, "recent"), 12);
}

TEST(StartWidgetMenu, TheGalleryMarksWhatIsOnThePage) {
    Personalization p;
    hideWidget(p, "clock");
    // Hiding the clock keeps its row at index 2 and just changes its state and label. Row 5 is not
    // added either, though nothing hid it: a new record does not contain that widget.
    auto rows = startGalleryRows(p);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].kind, StartWidgetKind::search);
    EXPECT_TRUE(rows[0].added);
    EXPECT_EQ(rows[0].accessibleLabel, "search or surf…, already added");
    EXPECT_FALSE(rows[2].added) << "a hidden widget counts as not added";
    EXPECT_EQ(rows[2].accessibleLabel, "add clock");
    EXPECT_FALSE(rows[5].added);
    EXPECT_EQ(rows[13].kind, StartWidgetKind::browsingTime);
}

TEST(StartBackgroundColors, TintStopsFollowTheStrength) {
    struct Case {
        double strength;
        double leading, trailing;
    };
    // Strength below 0 counts as 0, and 0.16 already gives the same opacity as 1. NaN is treated
    // like 0.06, so a broken stored number still gives a faint tint.
    const Case cases[] = {
        {0, 0, 0},
        {-1, 0, 0},
        {0.06, 0.0555, 0.0590},
        {0.16, 0.8648, 0.92},
        {1, 0.8648, 0.92},
        {std::nan(""), 0.0555, 0.0590},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(startTintOpacity(c.strength, true), c.leading, 0.0001) << c.strength;
        EXPECT_NEAR(startTintOpacity(c.strength, false), c.trailing, 0.0001) << c.strength;
    }
}

TEST(StartBackgroundColors, StopsAndUnderlayByBackground) {
    const RgbaColor window{0.2, 0.2, 0.2, 1};
    Profile profile;
    profile.personalization = Personalization{};
    // With no tint both schemes must show the window colour unchanged, so the underlay carries the
    // page alone.
    profile.personalization->tintStrength = 0;
    auto tinted = startBackgroundColors(profile, true, window);
    EXPECT_EQ(tinted.leading.alpha, 0);
    // Never the chrome's grey around the page, in either scheme.
    EXPECT_EQ(tinted.underlay, window);
    EXPECT_EQ(startBackgroundColors(profile, false, window).underlay, window);
    EXPECT_NE(tinted.underlay, greyColor(0.15));

    profile.personalization->background = "plain";
    auto plain = startBackgroundColors(profile, true, window);
    // The leading side has 0.65 of the trailing alpha, here 0.32 * 0.65 = 0.208. With the flag
    // false it is 0.65 itself.
    EXPECT_NEAR(plain.leading.alpha, 0.32 * 0.65, 1e-9);
    EXPECT_NEAR(plain.trailing.alpha, 0.32, 1e-9);
    EXPECT_EQ(plain.underlay, window);
    EXPECT_NEAR(startBackgroundColors(profile, false, window).leading.alpha, 0.65, 1e-9);

    Profile none;
    EXPECT_EQ(startUnderlayColor(none, false, window), window) << "no record: the plain underlay";

    // Private mode wins over the "plain" setting and the window colour: both layers take the grey
    // 0.065, not the window's 0.2.
    Profile privateProfile;
    privateProfile.privateMode = true;
    privateProfile.personalization = Personalization{};
    privateProfile.personalization->background = "plain";
    auto grey = startBackgroundColors(privateProfile, false, window);
    EXPECT_NEAR(grey.leading.red, 0.065, 1e-9);
    EXPECT_NEAR(grey.underlay.red, 0.065, 1e-9);

    Profile themed;
    themed.personalization = Personalization{};
    InstalledExtension theme;
    theme.enabled = true;
    ExtensionColorTheme colors;
    colors.colors["ntp_background"] = ProfileColor{};
    theme.colorTheme = colors;
    themed.extensions.push_back(theme);
    // The profile points to its theme by id, so the installed extension and this field must match.
    // The theme colour then fills both stops fully opaque, without a gradient.
    themed.activeThemeID = theme.id;
    auto themedColors = startBackgroundColors(themed, false, window);
    EXPECT_EQ(themedColors.leading, themedColors.trailing);
    EXPECT_EQ(themedColors.leading.alpha, 1);

    EXPECT_DOUBLE_EQ(startBackgroundOpacity(0.5, false), 0.64);
    EXPECT_DOUBLE_EQ(startBackgroundOpacity(0.5, true), 1);
    // NaN falls back to fully opaque.
    EXPECT_DOUBLE_EQ(startBackgroundOpacity(std::nan(""), false), 1);
}
