/*
 * Checks the rules that turn plain facts about a tab, a profile and the system into what a toolbar
 * shows: theme colour, palette, security icon, button states and background. No window is built;
 * the tests fill in the input values and compare the results. The background tests build their
 * ChromePalette by hand, so they do not depend on the palette rules.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/model/ExtensionColorTheme.h"
#include "core/model/Profile.h"
#include "core/windows/ToolbarRules.h"

using namespace mirl;
using namespace mirl::ToolbarRules;

namespace {

// Sets the address alone and leaves every other fact at its default, so an https page made here
// does not count as secure until a test says so.
TabFacts page(const char* address) {
    TabFacts tab;
    tab.url = Url::parse(address);
    return tab;
}

}  // namespace

TEST(ToolbarRules, TheThemeColourIsTheActiveThemesToolbarColourElseItsBase) {
    // The last three numbers are red, green and blue. The theme colour returns them with alpha 1,
    // so green's 0, 1, 0 becomes {0, 1, 0, 1}.
    ProfileColor red{0, 0.5, 1.0, 0.0, 0.0}, green{0, 0.5, 0.0, 1.0, 0.0}, blue{0, 0.5, 0.0, 0.0, 1.0};
    InstalledExtension theme;
    theme.colorTheme = ExtensionColorTheme{{{"frame", red}, {"toolbar", green}}};
    Profile profile;
    profile.extensions = {theme};
    // No active theme.
    EXPECT_FALSE(themeColor(profile));
    // The profile holds its own copy of the theme. Later steps therefore change
    // profile.extensions[0], as a change to the local theme would not reach the profile.
    profile.activeThemeID = theme.id;
    EXPECT_EQ(themeColor(profile), (RgbaColor{0, 1, 0, 1}));

    // Without a toolbar colour, the base colour: frame, then popup, then hue 0.
    profile.extensions[0].colorTheme = ExtensionColorTheme{{{"popup", blue}, {"frame", red}}};
    // The frame wins although popup is listed first, so the order of the entries does not matter.
    EXPECT_EQ(themeColor(profile), (RgbaColor{1, 0, 0, 1}));
    profile.extensions[0].colorTheme = ExtensionColorTheme{{{"popup", blue}}};
    EXPECT_EQ(themeColor(profile), (RgbaColor{0, 0, 1, 1}));
    profile.extensions[0].colorTheme = ExtensionColorTheme{};
    // A colour theme without entries still counts as a theme and gives the default colour. Only a
    // missing one, as after the reset below, gives none.
    EXPECT_EQ(themeColor(profile), ProfileColor{}.rgbComponents());

    // A disabled theme, an extension without colours, or a private profile: none.
    profile.extensions[0].colorTheme = ExtensionColorTheme{{{"toolbar", green}}};
    profile.extensions[0].enabled = false;
    EXPECT_FALSE(themeColor(profile));
    // Each obstacle is removed before the next is set, so that every check has a single reason for
    // finding no colour.
    profile.extensions[0].enabled = true;
    profile.privateMode = true;
    EXPECT_FALSE(themeColor(profile));
    profile.privateMode = false;
    profile.extensions[0].colorTheme.reset();
    EXPECT_FALSE(themeColor(profile));
}

TEST(ToolbarRules, PaletteTakesThemeThenPageThenAppearance) {
    auto vivid = RgbaColor{0.1, 0.3, 0.7, 1};
    auto tab = page("https://example.com/");
    tab.chromeColor = vivid;
    tab.chromePrefersDark = true;

    // The inputs are the tab, whether the profile is private, the theme colour and whether the
    // system is dark.
    auto withPage = palette(Inputs{tab, false, std::nullopt, false});
    EXPECT_TRUE(withPage.dark);
    EXPECT_EQ(withPage.sample, vivid);

    // A theme stops the page's colours: the system decides darkness.
    auto themed = palette(Inputs{tab, false, RgbaColor{0.9, 0.8, 0.7, 0.5}, false});
    EXPECT_FALSE(themed.dark);
    // The theme colour is made opaque: its alpha of 0.5 becomes 1 while the other channels stay.
    EXPECT_EQ(themed.sample, (RgbaColor{0.9, 0.8, 0.7, 1}));

    // A private profile is always dark.
    EXPECT_TRUE(palette(Inputs{tab, true, std::nullopt, false}).dark);

    // Reading view and built-in pages use neither the colour nor the preference.
    auto reader = tab;
    reader.readerArticle = true;
    // The copied tab still has its colour and its dark preference, so a missing sample and a light
    // result show that both were ignored.
    EXPECT_FALSE(palette(Inputs{reader, false, std::nullopt, false}).sample);
    EXPECT_FALSE(palette(Inputs{reader, false, std::nullopt, false}).dark);
    auto history = tab;
    history.page = BrowserPage::history;
    EXPECT_FALSE(palette(Inputs{history, false, std::nullopt, true}).sample);
    // Here the system is dark and the result follows it, where the reading view above was light
    // under a light system.
    EXPECT_TRUE(palette(Inputs{history, false, std::nullopt, true}).dark);

    // Unset preference: the colour is used, darkness follows the system.
    auto unset = tab;
    unset.chromePrefersDark.reset();
    auto result = palette(Inputs{unset, false, std::nullopt, false});
    EXPECT_FALSE(result.dark);
    EXPECT_EQ(result.sample, vivid);
}

TEST(ToolbarRules, SecurityIcon) {
    auto secureHttp = page("http://example.com/");
    secureHttp.secure = true;
    auto secure = page("https://example.com/");
    secure.secure = true;
    struct Case {
        std::optional<TabFacts> tab;
        MirlIcon icon;
        const char* name;
    };
    // The address comes before the secure flag: plain http stays insecure with the flag set, and a
    // search address gets the search icon even over http. The lock needs both https and the flag.
    const Case cases[] = {
        {std::nullopt, MirlIcon::info, "no tab"},
        {secureHttp, MirlIcon::insecure, "http even when secure"},
        {secure, MirlIcon::lock, "secure"},
        {page("https://example.com/"), MirlIcon::info, "not secure"},
        {page("http://www.google.com/search?q=cats"), MirlIcon::search, "search over http"},
        {TabFacts{}, MirlIcon::info, "no address"},
    };
    for (const auto& c : cases) EXPECT_EQ(securityIcon(c.tab), c.icon) << c.name;
}

TEST(ToolbarRules, ButtonsFollowThePage) {
    EXPECT_EQ(reloadButton(std::nullopt), (ButtonState{MirlIcon::reload, "reload", false}));
    auto loading = page("https://example.com/");
    loading.loading = true;
    loading.liveWebPage = true;
    // While loading, the icon turns into close but the label stays "reload".
    EXPECT_EQ(reloadButton(loading), (ButtonState{MirlIcon::close, "reload", true}));
    EXPECT_FALSE(savePageEnabled(loading));
    auto loaded = loading;
    loaded.loading = false;
    EXPECT_EQ(reloadButton(loaded), (ButtonState{MirlIcon::reload, "reload", true}));
    EXPECT_TRUE(savePageEnabled(loaded));

    EXPECT_EQ(favoriteButton(loaded, false), (ButtonState{MirlIcon::favorite, "bookmark this page", true}));
    EXPECT_EQ(favoriteButton(loaded, true), (ButtonState{MirlIcon::favoriteFilled, "remove favorite", true}));
    // A tab without an address is treated like no tab: there is nothing to add to the favourites.
    EXPECT_FALSE(favoriteButton(TabFacts{}, false).enabled);
    EXPECT_FALSE(favoriteButton(std::nullopt, false).enabled);
    EXPECT_EQ(addressFallback(std::nullopt), "search or surf...");
}

TEST(ToolbarRules, BackgroundOpacity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The palette's values are darkness, the colour sample and whether the profile is private.
    ChromePalette privatePalette{true, std::nullopt, true};
    auto privateBackground = background(privatePalette, false, std::nullopt);
    EXPECT_EQ(privateBackground.base, greyColor(0.065));
    // A private window has its own base and a fixed opacity, apart from the figures used below.
    EXPECT_EQ(privateBackground.opacity, 0.82);
    EXPECT_FALSE(privateBackground.windowBackdrop);

    ChromePalette plain{false, std::nullopt, false};
    struct Case {
        std::optional<double> transparency;
        double opacity;
        bool windowBackdrop;
    };
    // Values from the accepted range fit 1 - 0.72 * transparency: 0.5 gives 0.64 and 1.0 gives
    // 0.28. 3.0 is treated as 1.0. A negative value or NaN acts like no value: opacity 0.28 and no
    // window backdrop.
    const Case cases[] = {{0.5, 0.64, true}, {1.0, 0.28, true}, {3.0, 0.28, true},
                          {-0.2, 0.28, false}, {nan, 0.28, false}, {std::nullopt, 0.28, false}};
    for (const auto& c : cases) {
        auto result = background(plain, false, c.transparency);
        EXPECT_NEAR(result.opacity, c.opacity, 1e-12) << c.transparency.value_or(-1);
        EXPECT_EQ(result.windowBackdrop, c.windowBackdrop);
        EXPECT_EQ(result.base, greyColor(0.88));
    }
    // A sample that is no use still counts as a sample for the opacity.
    ChromePalette grey{true, greyColor(0.5), false};
    auto greyBackground = background(grey, false, std::nullopt);
    // The sample lowers the opacity from 0.28 to 0.18, yet the base is the plain dark grey 0.15
    // and not the sample's 0.5.
    EXPECT_EQ(greyBackground.opacity, 0.18);
    EXPECT_EQ(greyBackground.base, greyColor(0.15));
    // Reduced transparency wins over a transparency of 0.5 and makes the bar fully opaque.
    EXPECT_EQ(background(grey, true, 0.5).opacity, 1);
}

// The material under the tint follows the bar's darkness, not the desktop's: a dark page's bar
// is dark under its light ink. Without a material (reduced transparency, the window seen
// through) the base stands alone.
TEST(ToolbarRules, TheMaterialUnderTheTintFollowsTheBarsDarkness) {
    const RgbaColor navy{0.1, 0.15, 0.3, 1};
    struct Case {
        const char* name;
        ChromePalette palette;
        bool reduceTransparency;
        std::optional<double> transparency;
        std::optional<double> material;  // its grey
        bool darkShown;
    };
    const Case cases[] = {
        {"dark page", ChromePalette{true, navy, false}, false, std::nullopt, 0.15, true},
        {"light page", ChromePalette{false, RgbaColor{0.9, 0.95, 1, 1}, false}, false, std::nullopt, 0.88, false},
        {"no sample, dark", ChromePalette{true, std::nullopt, false}, false, std::nullopt, 0.15, true},
        {"no sample, light", ChromePalette{false, std::nullopt, false}, false, std::nullopt, 0.88, false},
        {"private", ChromePalette{true, std::nullopt, true}, false, std::nullopt, 0.15, true},
        {"reduced transparency", ChromePalette{true, navy, false}, true, std::nullopt, std::nullopt, true},
        {"transparent window", ChromePalette{true, navy, false}, false, 0.5, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = background(c.palette, c.reduceTransparency, c.transparency);
        if (c.material) {
            // Stops the test here when there is no material, since the next line dereferences it.
            ASSERT_TRUE(result.material);
            EXPECT_EQ(*result.material, greyColor(*c.material));
            const auto shown = result.shown();
            // Mixing over an opaque material leaves nothing to see through. In the private case
            // each channel is 0.065 * 0.82 + 0.15 * 0.18 = 0.0803.
            EXPECT_EQ(shown.alpha, 1);
            // The base at its opacity over the material, channel by channel.
            EXPECT_NEAR(shown.red, result.base.red * result.opacity + *c.material * (1 - result.opacity), 1e-12);
            EXPECT_NEAR(shown.blue, result.base.blue * result.opacity + *c.material * (1 - result.opacity), 1e-12);
        } else {
            EXPECT_FALSE(result.material);
            EXPECT_EQ(result.shown(), result.base);
        }
        const auto shown = result.shown();
        // A weighted brightness in which green counts most. The weights add up to 1, so a grey
        // keeps its value: 0.0803 counts as dark and 0.88 as light.
        const double light = 0.2126 * shown.red + 0.7152 * shown.green + 0.0722 * shown.blue;
        EXPECT_EQ(light < 0.5, c.darkShown) << light;
    }
}
