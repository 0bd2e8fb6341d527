/*
 * Holds the rules behind the settings panes to fixed tables: window placement, menu titles and
 * choices, website filtering and summaries, extension messages and the power saver display. The
 * functions take plain values and return plain values, so no window or profile is set up, and a
 * new case is mostly one more table row. Several inputs are optional, and the tables tell an unset
 * value from a stored one because the two do not always read the same.
 */
#include <gtest/gtest.h>

#include "core/model/BrowserPreferences.h"
#include "core/settings/SettingsPaneRules.h"

namespace mirl {
namespace {

TEST(SettingsWindowRules, TheWindowOpensOverItsBrowserWindowWithinTheWorkArea) {
    using R = SettingsWindowRect;
    struct Case {
        const char* what;
        R workArea;
        std::optional<R> owner;
        R frame;
    };
    // The frame is centred on the owner, or on the work area without one, and then moved into the
    // area. The first row gives 100 + (1000 - 820) / 2 = 190 and 50 + (800 - 680) / 2 = 110. For
    // the low window y would be 600 + (600 - 680) / 2 = 560, which is pulled up to 900 - 680 =
    // 220. Height shrinks to a short area, but width stays 820 in a narrow one, where the left
    // edge wins over the right.
    const Case cases[] = {
        {"centred over its window", {0, 0, 1280, 900}, R{100, 50, 1000, 800}, {190, 110, 820, 680}},
        {"centred on the area without one", {0, 0, 1280, 900}, std::nullopt, {230, 110, 820, 680}},
        {"a window low on the screen: up to the area's bottom",
         {0, 0, 1280, 900},
         R{0, 600, 800, 600},
         {0, 220, 820, 680}},
        {"a panel at the top: below it", {0, 40, 1280, 860}, R{0, 0, 600, 300}, {0, 40, 820, 680}},
        {"a short screen: as tall as the area", {0, 0, 1366, 600}, R{0, 0, 1366, 600}, {273, 0, 820, 600}},
        {"a panel at the bottom of a short screen",
         {0, 0, 1024, 500},
         R{0, 0, 1024, 768},
         {102, 0, 820, 500}},
        {"a second monitor's area", {1280, 0, 1920, 1080}, R{1300, 100, 900, 700}, {1340, 110, 820, 680}},
        {"a narrow area keeps the left edge", {0, 0, 700, 900}, R{0, 0, 700, 900}, {0, 110, 820, 680}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsWindowFrame(c.workArea, c.owner, 820, 680), c.frame) << c.what;
}

TEST(GeneralPaneRules, SleepTitlesTurnIntoHoursFromSixtyMinutes) {
    struct Case {
        std::int64_t minutes;
        const char* title;
    };
    // The unit changes at exactly 60: 59 still reads in minutes.
    const Case cases[] = {{5, "5 minutes"}, {30, "30 minutes"}, {59, "59 minutes"}, {60, "1 hour"},
                          {90, "1 hours"},  {120, "2 hours"},   {240, "4 hours"}};
    for (const auto& c : cases) EXPECT_EQ(tabSleepTitle(c.minutes), c.title) << c.minutes;
    EXPECT_EQ(tabSleepChoices(), (std::vector<std::int64_t>{5, 10, 15, 30, 60, 120, 240}));
}

TEST(GeneralPaneRules, DownloadCacheTitlesChoicesAndClamps) {
    struct Case {
        std::optional<std::int64_t> stored;
        const char* title;
        bool customRow;
        std::int64_t customChoice;
    };
    // The custom row appears for a stored value that is none of the menu's own. Its starting
    // choice is that value, or 14 when the stored value is a menu entry or unset. So 14 turns up
    // both as the fallback and, in the last row, as a real custom value.
    const Case cases[] = {
        {std::nullopt, "7 days", false, 14},
        {0, "never", false, 14},
        {1, "1 day", false, 14},
        {7, "7 days", false, 14},
        {30, "30 days", false, 14},
        {21, "custom…", true, 21},
        {14, "custom…", true, 14},
    };
    for (const auto& c : cases) {
        // The title takes a plain number, so the caller replaces unset by 7. The other two
        // functions get the optional itself and handle unset on their own.
        EXPECT_EQ(downloadCacheTitle(c.stored.value_or(7)), c.title);
        EXPECT_EQ(downloadCacheShowsCustomDays(c.stored), c.customRow);
        EXPECT_EQ(downloadCacheCustomChoice(c.stored), c.customChoice);
    }
    // Typed days are held between 1 and 36500, so zero and negative numbers become 1. Zero has its
    // own meaning above, "never", and must not come out of the custom field.
    EXPECT_EQ(clampedCacheDays(0), 1);
    EXPECT_EQ(clampedCacheDays(-5), 1);
    EXPECT_EQ(clampedCacheDays(100000), 36500);
    EXPECT_EQ(clampedCacheDays(45), 45);
}

TEST(SearchPaneRules, TheProviderMenuFollowsTheIntelligenceSwitchAndTheOnDeviceModel) {
    using P = SearchRedirect::Provider;
    const auto all = alternateSearchProviderChoices(true, std::nullopt);
    EXPECT_EQ(all.size(), 14u);
    EXPECT_EQ(all.front(), P::automatic);
    EXPECT_EQ(all.back(), P::custom);
    EXPECT_EQ(alternateSearchProviderChoices(true, true), all);
    // A false first argument takes out appleIntelligence, leaving 13 of the 14 entries.
    const auto withoutModel = alternateSearchProviderChoices(false, std::nullopt);
    EXPECT_EQ(withoutModel.size(), 13u);
    EXPECT_EQ(std::find(withoutModel.begin(), withoutModel.end(), P::appleIntelligence), withoutModel.end());
    // The second argument is the switch. Unset gives the same list as true; an explicit false
    // leaves the plain search engines and the custom entry, nine in all, and drops "automatic"
    // too.
    EXPECT_EQ(alternateSearchProviderChoices(true, false),
              (std::vector<P>{P::duckduckgo, P::google, P::bing, P::ecosia, P::yahoo, P::startpage, P::kagi,
                              P::wikipedia, P::custom}));
}

TEST(WebsitesPaneRules, FilterAndOrder) {
    std::map<std::string, SiteSettings> saved;
    for (const char* key :
         {"https://example.com", "http://example.com", "https://Beta.org", "https://café.fr"})
        saved[key] = {};
    struct Case {
        const char* filter;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {"http://example.com", "https://Beta.org", "https://café.fr", "https://example.com"}},
        {" \n", {"http://example.com", "https://Beta.org", "https://café.fr", "https://example.com"}},
        {"EXAMPLE", {"http://example.com", "https://example.com"}},
        {"beta", {"https://Beta.org"}},
        {"cafe", {"https://café.fr"}},
        // Spans the scheme and the host: only the whole key holds it.
        {"s://ex", {"https://example.com"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(filteredSavedWebsites(saved, c.filter), c.expected) << c.filter;
    // A profile that has no records at all gives an empty list, not an error.
    EXPECT_TRUE(filteredSavedWebsites(std::nullopt, "").empty());
}

TEST(WebsitesPaneRules, TheSummaryNamesWhatDiffersFromTheDefaults) {
    EXPECT_EQ(savedWebsiteSummary({}), "");
    SiteSettings all;
    all.downloads = false;
    all.camera = "allow";
    all.microphone = "deny";
    all.location = "allow";
    all.notifications = "deny";
    all.pointerLock = "deny";
    all.externalAppLinks = ExternalAppLinkPolicy::allow;
    all.javascript = false;
    // Zoom is shown as a rounded whole percentage: 1.256 gives 126% here, and 0.875, which is
    // 87.5%, gives 88% further down.
    all.zoom = 1.256;
    all.savePasswords = false;
    // These two settings are saved but add no words to the summary below.
    all.autoplay = true;
    all.automaticPopups = true;
    EXPECT_EQ(
        savedWebsiteSummary(all),
        "downloads blocked · camera allowed · microphone blocked · location allow · notifications deny · "
        "pointer blocked · app links automatic · javascript off · 126% zoom · password saving off");
    struct Case {
        SiteSettings settings;
        const char* summary;
    };
    SiteSettings ask, inherit, deniedLocation, half, askedNotifications;
    ask.externalAppLinks = ExternalAppLinkPolicy::ask;
    inherit.externalAppLinks = ExternalAppLinkPolicy::inherit;
    deniedLocation.location = "deny";
    half.zoom = 0.875;
    askedNotifications.notifications = "ask";
    // Some stored values stay silent: an inherited link policy, a denied location and
    // notifications set to "ask" leave the summary empty, although the record does hold them.
    const Case cases[] = {{ask, "app links ask"},
                          {inherit, ""},
                          {deniedLocation, ""},
                          {half, "88% zoom"},
                          {askedNotifications, ""}};
    for (const auto& c : cases) EXPECT_EQ(savedWebsiteSummary(c.settings), c.summary);
}

TEST(ExtensionsPaneRules, OnlyALeadingPrefixMarksAnEarlierRun) {
    EXPECT_EQ(splitExtensionDiagnostics(std::nullopt), ExtensionDiagnostics{});
    // The prefix counts with its trailing space and is cut off the message. The last entry has "x"
    // where that space should be, and the third has the prefix in the middle, so both stay whole
    // among the current messages, in their given order.
    const auto split = splitExtensionDiagnostics(
        std::vector<std::string>{"Previous runtime · worker failed", "now broken",
                                 "see Previous runtime · inside", "Previous runtime ·x"});
    EXPECT_EQ(split.previousRun, std::vector<std::string>{"worker failed"});
    EXPECT_EQ(split.current, (std::vector<std::string>{"now broken", "see Previous runtime · inside",
                                                       "Previous runtime ·x"}));
}

TEST(AdvancedPaneRules, ThePowerSaverShowsWhatIsInEffect) {
    struct Case {
        bool gameMode;
        std::optional<bool> powerSaver;
        bool saverEnabled;
        bool triggered;
        PowerSaverDisplay expected;
    };
    const std::string plain =
        "reduces background activity and sleeps eligible idle tabs after five minutes. also follows the "
        "power "
        "saver profile.";
    const std::string game = "off while game mode is on. your power saver choice resumes afterward.";
    // The first flag is whether the saver shows as on, the second whether something other than the
    // user's choice has settled that. Game mode wins over a saver that is enabled, as the last row
    // shows: it displays off and the text explains why.
    const Case cases[] = {
        {false, std::nullopt, false, false, {false, false, plain}},
        {false, true, true, false, {true, false, plain}},
        // Forced by the battery threshold although the user's choice is off.
        {false, false, true, true, {true, true, plain}},
        {true, true, true, false, {false, true, game}},
    };
    for (const auto& c : cases) {
        BrowserPreferences preferences;
        preferences.gameMode = c.gameMode;
        preferences.powerSaver = c.powerSaver;
        EXPECT_EQ(powerSaverDisplay(preferences, c.saverEnabled, c.triggered), c.expected);
    }
    EXPECT_EQ(powerSaverThresholdTitle(std::nullopt), "never");
    // A stored zero reads the same as no threshold.
    EXPECT_EQ(powerSaverThresholdTitle(0), "never");
    EXPECT_EQ(powerSaverThresholdTitle(20), "20%");
}

TEST(AdvancedPaneRules, TheIconCaptionCountsTheFontsIconsOrSaysItIsMissing) {
    EXPECT_EQ(personalIconsCaption(std::nullopt), "personalization icon font unavailable");
    // Zero icons is a count of its own; the "unavailable" text is kept for a missing one.
    EXPECT_EQ(personalIconsCaption(0), "0 personalization icons");
    EXPECT_EQ(personalIconsCaption(1234), "1234 personalization icons");
}

}  // namespace
}  // namespace mirl
