#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/omnibar/OmnibarPresentation.h"
#include "core/network/TopLevelDomains.h"
#include "core/profiles/ProfileTint.h"
#include "core/ui/ChromePalette.h"
#include "core/ui/WindowSurface.h"

namespace mirl {
namespace {

const TopLevelDomains& domains() {
    static const TopLevelDomains known([](const Url&, AssetTransfer::Completion) {});
    return known;
}

Suggestion place(SuggestionKind kind, std::string destination, std::string detail = "") {
    Suggestion row;
    row.id = "history-" + destination;
    row.title = "a page";
    row.kind = kind;
    row.destination = std::move(destination);
    row.detail = std::move(detail);
    return row;
}

SearchRedirect redirect(SearchRedirect::Shortcut shortcut, bool enabled = true) {
    SearchRedirect r;
    r.shortcut = shortcut;
    r.enabled = enabled;
    return r;
}

TEST(OmnibarKeys, ReadsCtrlAsCommandAltAsOptionAndCtrlAltAsControl) {
    EXPECT_EQ(omnibarKeys(false, true, false, false), (OmnibarKeys{.command = true}));
    EXPECT_EQ(omnibarKeys(false, false, true, false), (OmnibarKeys{.option = true}));
    EXPECT_EQ(omnibarKeys(false, true, true, false), (OmnibarKeys{.control = true}));
    EXPECT_EQ(omnibarKeys(true, true, false, false), (OmnibarKeys{.shift = true, .command = true}));
    EXPECT_TRUE(omnibarKeys(false, false, false, true).other);
}

TEST(ModifiedAction, FollowsTheDecisionTable) {
    using A = ModifiedReturnAction;
    using S = SearchRedirect::Shortcut;
    const OmnibarKeys shift{.shift = true}, control{.control = true}, option{.option = true},
        command{.command = true}, commandShift{.shift = true, .command = true},
        optionShift{.shift = true, .option = true}, none{}, super{.other = true}, superCommand{.command = true, .other = true};
    struct Case {
        OmnibarKeys keys;
        std::optional<SearchRedirect> setting;
        std::optional<A> expected;
    };
    const std::optional<SearchRedirect> absent;
    const Case cases[] = {
        {shift, absent, A::newTab},
        {control, absent, A::copyAddress},
        {option, absent, A::backgroundTab},
        {command, absent, A::alternateSearch},
        {commandShift, absent, std::nullopt},
        {none, absent, std::nullopt},
        {optionShift, absent, std::nullopt},
        {super, absent, std::nullopt},
        {superCommand, absent, std::nullopt},
        {command, redirect(S::commandReturn), A::alternateSearch},
        {option, redirect(S::optionReturn), A::alternateSearch},
        {command, redirect(S::optionReturn), std::nullopt},
        {shift, redirect(S::optionReturn), A::newTab},
        {commandShift, redirect(S::commandShiftReturn), A::alternateSearch},
        {command, redirect(S::commandShiftReturn), std::nullopt},
        {option, redirect(S::commandShiftReturn), A::backgroundTab},
        {command, redirect(S::commandReturn, false), std::nullopt},
        {option, redirect(S::optionReturn, false), A::backgroundTab},
        {commandShift, redirect(S::commandShiftReturn, false), std::nullopt},
        {control, redirect(S::optionReturn, false), A::copyAddress},
    };
    for (const auto& c : cases) EXPECT_EQ(modifiedAction(c.keys, c.setting), c.expected);
}

TEST(AlternateSearchHint, ShowsTheShortcutAndProviderUnlessOff) {
    BrowserPreferences preferences;
    EXPECT_EQ(alternateSearchHint(preferences), (AlternateSearchHint{"Ctrl+↵", "Perplexity"}));
    preferences.alternateSearch = redirect(SearchRedirect::Shortcut::optionReturn);
    preferences.alternateSearch->provider = SearchRedirect::Provider::bing;
    EXPECT_EQ(alternateSearchHint(preferences)->keys, "Alt+↵");
    preferences.alternateSearch->shortcut = SearchRedirect::Shortcut::commandShiftReturn;
    EXPECT_EQ(alternateSearchHint(preferences)->keys, "Ctrl+Shift+↵");
    preferences.alternateSearch->enabled = false;
    EXPECT_FALSE(alternateSearchHint(preferences));
    preferences.alternateSearch->enabled = true;
    preferences.alternateSearch->provider = SearchRedirect::Provider::claude;
    preferences.aiFeaturesEnabled = false;
    EXPECT_FALSE(alternateSearchHint(preferences));
    preferences.aiFeaturesEnabled = true;
    EXPECT_TRUE(alternateSearchHint(preferences));
}

TEST(RowHint, NamesTheModifiedActionByRow) {
    using A = ModifiedReturnAction;
    Suggestion search = place(SuggestionKind::search, "weather");
    search.id = "search-weather";
    Suggestion site = place(SuggestionKind::history, "https://example.com/", "https://example.com/");
    Suggestion pin = site;
    pin.pinnedShortcutID = Uuid::make();
    pin.kind = SuggestionKind::search;
    struct Case {
        const Suggestion& row;
        std::optional<A> action;
        std::string expected;
    };
    const Case cases[] = {
        {search, A::newTab, "search in new tab"},
        {pin, A::newTab, "open in new tab"},
        {site, A::newTab, "go to site in new tab"},
        {search, A::backgroundTab, "search in background tab"},
        {site, A::backgroundTab, "open in background tab"},
        {search, A::copyAddress, "copy search URL"},
        {site, A::copyAddress, "copy address"},
        {site, A::alternateSearch, "search with Perplexity"},
        {site, std::nullopt, "example.com/"},
    };
    for (const auto& c : cases) EXPECT_EQ(rowHint(c.row, false, c.action, std::nullopt, domains()), c.expected);
    // Palette text and saved splits keep their detail under any keys.
    EXPECT_EQ(rowHint(site, true, A::newTab, std::nullopt, domains()), "example.com/");
    Suggestion split = site;
    split.savedSplitID = Uuid::make();
    EXPECT_EQ(rowHint(split, false, A::copyAddress, std::nullopt, domains()), "example.com/");
    SearchRedirect bing;
    bing.provider = SearchRedirect::Provider::bing;
    EXPECT_EQ(rowHint(site, false, A::alternateSearch, bing, domains()), "search with Bing");
}

TEST(RowHint, ReadsGoogleResultsAndDropsTheSchemeInAnyCase) {
    const std::string google = "https://www.google.com/search?q=cheap+flights";
    EXPECT_EQ(rowHint(place(SuggestionKind::history, google, google), false, std::nullopt, std::nullopt, domains()),
              "Google search");
    EXPECT_EQ(rowHint(place(SuggestionKind::favorite, google, google), false, std::nullopt, std::nullopt, domains()),
              "favorite – Google search");
    EXPECT_EQ(rowHint(place(SuggestionKind::tab, google, "tab detail"), false, std::nullopt, std::nullopt, domains()),
              "tab detail");
    EXPECT_EQ(rowHint(place(SuggestionKind::site, "a.org", "HTTPS://a.org/x"), false, std::nullopt, std::nullopt,
                      domains()),
              "a.org/x");
    EXPECT_EQ(rowHint(place(SuggestionKind::site, "a.org", "Http://a.org"), false, std::nullopt, std::nullopt,
                      domains()),
              "a.org");
}

TEST(RowActionIcon, ShowsCopySidebarOrForward) {
    auto tab = place(SuggestionKind::tab, "https://a.org/");
    EXPECT_EQ(rowActionIcon(tab, false, std::nullopt), MirlIcon::sidebar);
    EXPECT_EQ(rowActionIcon(tab, false, ModifiedReturnAction::newTab), MirlIcon::forward);
    EXPECT_EQ(rowActionIcon(tab, false, ModifiedReturnAction::copyAddress), MirlIcon::copy);
    EXPECT_EQ(rowActionIcon(tab, true, ModifiedReturnAction::copyAddress), MirlIcon::forward);
    tab.savedSplitID = Uuid::make();
    EXPECT_EQ(rowActionIcon(tab, false, ModifiedReturnAction::copyAddress), MirlIcon::forward);
    EXPECT_EQ(rowActionIcon(place(SuggestionKind::history, "a.org"), false, std::nullopt), MirlIcon::forward);
}

TEST(RowInsecureMark, OnlyPlacesThatOpenOverHttp) {
    EXPECT_TRUE(rowShowsInsecureMark(place(SuggestionKind::history, "http://a.org/"), domains()));
    EXPECT_FALSE(rowShowsInsecureMark(place(SuggestionKind::history, "https://a.org/"), domains()));
    EXPECT_FALSE(rowShowsInsecureMark(place(SuggestionKind::search, "http://a.org/"), domains()));
    EXPECT_FALSE(rowShowsInsecureMark(place(SuggestionKind::page, "http://a.org/"), domains()));
}

TEST(RowHighlight, SelectedThenHoveredThenFirst) {
    EXPECT_EQ(rowHighlight(0, 0, true), RowHighlight::selected);
    EXPECT_EQ(rowHighlight(2, 0, true), RowHighlight::hovered);
    EXPECT_EQ(rowHighlight(0, 1, false), RowHighlight::first);
    EXPECT_EQ(rowHighlight(2, 1, false), RowHighlight::none);
    EXPECT_DOUBLE_EQ(rowHighlightOpacity(RowHighlight::selected), 0.25);
    EXPECT_DOUBLE_EQ(rowHighlightOpacity(RowHighlight::first), 0.08);
}

TEST(CardColors, TheProfilesTintLightsRowsAndTheCardOnlyWhenAsked) {
    Profile regular;
    Profile hidden;
    hidden.privateMode = true;
    BrowserPreferences plain;
    BrowserPreferences tinted;
    tinted.tintWonderbar = true;
    struct Case {
        const Profile* profile;
        const BrowserPreferences* preferences;
        bool surface, tint, dark;
    };
    const Case cases[] = {
        {&regular, &plain, false, false, false},
        {&regular, &tinted, false, true, false},
        {&hidden, &plain, true, false, true},
        {&hidden, &tinted, true, false, true},
    };
    for (const auto& c : cases) {
        const auto colors = omnibarCardColors(*c.profile, *c.preferences);
        EXPECT_EQ(colors.surface.has_value(), c.surface);
        EXPECT_EQ(colors.tint.has_value(), c.tint);
        EXPECT_EQ(colors.dark, c.dark);
        EXPECT_EQ(colors.highlight, tintColor(*c.profile));
        if (colors.tint) {
            EXPECT_DOUBLE_EQ(colors.tint->alpha, 0.08);
        }
    }
    EXPECT_EQ(omnibarCardColors(hidden, plain).surface, ChromePalette::privateSurface());
}

TEST(PanelWidth, GrowsTowardsSixHundredWithinTheMargins) {
    struct Case {
        double available, expected;
    };
    const Case cases[] = {{0, 0}, {300, 252}, {480, 432}, {488, 440}, {1000, 545.85}, {2000, 593.26}};
    for (const auto& c : cases) EXPECT_NEAR(omnibarPanelWidth(c.available), c.expected, 0.01) << c.available;
    EXPECT_EQ(omnibarPanelWidth(std::numeric_limits<double>::infinity()), 520);
    EXPECT_EQ(omnibarPanelWidth(std::nan("")), 520);
}

TEST(PanelLayout, HeightsFromTheRowCount) {
    struct Case {
        std::size_t rows;
        bool status;
        double suggestionHeight, list, fade, panel;
    };
    const Case cases[] = {
        {0, false, 228, 0, 0, 86}, {0, true, 228, 48, 0, 135},  {6, false, 228, 228, 0, 315},
        {7, false, 228, 228, 12, 315}, {3, false, 36, 36, 12, 123},
    };
    for (const auto& c : cases) {
        auto layout = omnibarPanelLayout(c.rows, c.status, c.suggestionHeight);
        EXPECT_EQ(layout.listHeight, c.list) << c.rows;
        EXPECT_EQ(layout.fadeHeight, c.fade) << c.rows;
        EXPECT_EQ(layout.panelHeight, c.panel) << c.rows;
        EXPECT_EQ(layout.bottomFade(false), c.fade) << c.rows;
        EXPECT_EQ(layout.bottomFade(true), 0) << c.rows << ": less transparency draws no fade";
    }
}

TEST(OverlayGeometry, CentresTheCardNeverCloserThanTwelveToTheTop) {
    struct Case {
        double height, s, t;
    };
    const Case cases[] = {{500, 228, 92.5}, {300, 192, 12}, {120, 36, 12}};
    for (const auto& c : cases) {
        auto g = omnibarOverlayGeometry(800, c.height);
        EXPECT_EQ(g.suggestionHeight, c.s);
        EXPECT_EQ(g.topInset, c.t);
    }
}

TEST(SuggestionIcon, IdentityGlyphAndRadius) {
    const auto profile = Uuid::make();
    auto history = place(SuggestionKind::history, "https://Example.com:8443/a");
    EXPECT_EQ(suggestionIconIdentity(profile, history, false, domains()),
              profile.toString() + ":https://example.com:8443:false");
    auto search = place(SuggestionKind::search, "https://example.com/");
    EXPECT_EQ(suggestionIconIdentity(profile, search, true, domains()), profile.toString() + "::true");
    EXPECT_FALSE(suggestionIconLooksUp(search));
    EXPECT_FALSE(suggestionIconLooksUp(place(SuggestionKind::command, "")));
    EXPECT_TRUE(suggestionIconLooksUp(history));

    auto google = place(SuggestionKind::history, "https://www.google.com/search?q=tea");
    google.icon = MirlIcon::globe;
    EXPECT_EQ(suggestionFallbackGlyph(google, domains()), MirlIcon::search);
    history.icon = MirlIcon::history;
    EXPECT_EQ(suggestionFallbackGlyph(history, domains()), MirlIcon::history);

    EXPECT_DOUBLE_EQ(suggestionIconCornerRadius(16), 3.2);
    EXPECT_DOUBLE_EQ(suggestionIconCornerRadius(20), 4);
    EXPECT_DOUBLE_EQ(suggestionIconCornerRadius(4), 2);
}

TEST(HeaderIcon, OnlyWhileTheFieldShowsTheRowsText) {
    const std::optional<std::string> completion = "example.com", preview = "Example";
    EXPECT_TRUE(headerShowsSuggestionIcon(true, completion, true, completion, preview));
    EXPECT_TRUE(headerShowsSuggestionIcon(true, preview, true, completion, preview));
    EXPECT_FALSE(headerShowsSuggestionIcon(true, std::string("other"), true, completion, preview));
    EXPECT_FALSE(headerShowsSuggestionIcon(true, completion, false, completion, preview));
    EXPECT_FALSE(headerShowsSuggestionIcon(false, completion, true, completion, preview));
    EXPECT_FALSE(headerShowsSuggestionIcon(true, std::nullopt, true, completion, preview));
}

TEST(FieldSuggestion, CompletionThenPreview) {
    using O = std::optional<std::string>;
    struct Case {
        const char* text;
        bool caretAtEnd;
        O completion, preview;
        FieldSuggestion expected;
    };
    const std::string sep(previewSeparator);
    const Case cases[] = {
        {"exa", true, O("example.com"), O(), {"mple.com", O("example.com")}},
        {"exa", true, O("example.com"), O("Example Domain"), {"mple.com" + sep + "Example Domain", O("example.com")}},
        {"exa", true, O("example.com"), O("example.com"), {"mple.com", O("example.com")}},
        {"exa", false, O("example.com"), O(), {"", O()}},
        // A completion in another letter case is not used; the preview rule applies.
        {"Exa", true, O("example.com"), O("example domain"), {"mple domain", O("example domain")}},
        {"EXAMPLE", true, O(), O("example"), {"", O("example")}},
        {"tea", true, O(), O("Example"), {sep + "Example", O("Example")}},
        {"", true, O("x"), O("y"), {"", O()}},
        {"café", true, O("café crème"), O(), {" crème", O("café crème")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldSuggestion(c.text, false, c.caretAtEnd, c.completion, c.preview), c.expected) << c.text;
    EXPECT_EQ(fieldSuggestion("exa", true, true, O("example.com"), O()), FieldSuggestion{});
}

TEST(TabInsertion, InsertsTheRestOfAnExactCompletion) {
    EXPECT_EQ(tabInsertion("exa", std::string("example.com")), "mple.com");
    EXPECT_FALSE(tabInsertion("Exa", std::string("example.com")));
    EXPECT_FALSE(tabInsertion("example.com", std::string("example.com")));
    EXPECT_FALSE(tabInsertion("exa", std::nullopt));
}

TEST(Fades, TrailingAndOverflow) {
    EXPECT_FALSE(trailingFadeStart(300, 100, 150));
    EXPECT_NEAR(*trailingFadeStart(300, 100, 250), 280.0 / 300, 1e-9);
    EXPECT_NEAR(*trailingFadeStart(300, 290, 250), 290.0 / 300, 1e-9);  // fades over the whole room
    EXPECT_FALSE(trailingFadeStart(300, 300, 250));
    EXPECT_FALSE(overflowFadeVisible(true, 0.5, 200));
    EXPECT_TRUE(overflowFadeVisible(true, 0.6, 200));
    EXPECT_FALSE(overflowFadeVisible(false, 30, 200));
    EXPECT_DOUBLE_EQ(overflowFadeStop(200), 0.07);
    EXPECT_DOUBLE_EQ(overflowFadeStop(40), 0.25);
}

}  // namespace
}  // namespace mirl
