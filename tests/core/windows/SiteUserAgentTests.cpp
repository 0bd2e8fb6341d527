/*
 * Checks how a user agent chosen for one website is stored in the profile, applied to the tab's
 * page and asked for in a sheet. The choice is kept under the site's origin and falls back to the
 * general preference when the site has none. Both ways in, the direct mode call and the custom
 * sheet, are followed to the stored settings and, where a choice is accepted, to the agent the
 * page is given. The sheet is a fake that records what was shown and waits for the test's answer,
 * which leaves room to navigate before it.
 */
#include <gtest/gtest.h>

#include "support/FakeDialogSheets.h"
#include "support/WindowFixture.h"

using namespace mirl;
using test::savedPage;

namespace {

class SiteUserAgents : public test::WindowTest {
protected:
    SiteUserAgents() { app.pageSheets = &sheets; }
    // The app holds a plain pointer to the sheets member, which is destroyed right after this body
    // while the base fixture's app is still there, so the pointer is cleared first.
    ~SiteUserAgents() override { app.pageSheets = nullptr; }
    std::shared_ptr<BrowserTab> loadedTab(const std::string& address) {
        auto tabs = showTabs({savedPage(address)});
        tabs[0]->activate();
        finishLoading(*tabs[0]);
        return tabs[0];
    }
    // Null means that the profile has no site settings or none under this key. The result points
    // into the stored map, so look it up again after a change.
    const SiteSettings* site(const std::string& key) {
        const auto& settings = app.profile(first)->siteSettings;
        if (!settings) return nullptr;
        auto it = settings->find(key);
        return it == settings->end() ? nullptr : &it->second;
    }

    test::FakeDialogSheets sheets;
};

}  // namespace

TEST_F(SiteUserAgents, APresetIsStoredForTheSiteWithDefaultsAndReloadsTheTab) {
    auto tab = loadedTab("https://example.com/page");
    // Nothing is stored for the site yet, so the answer comes from the preference and follows it
    // when that changes.
    EXPECT_EQ(window->userAgents.selectedSiteMode(), UserAgentMode::automatic);
    setPreferences([](BrowserPreferences& p) { p.userAgentMode = UserAgentMode::chromeWindows; });
    EXPECT_EQ(window->userAgents.selectedSiteMode(), UserAgentMode::chromeWindows);

    auto reloads = pageOf(*tab).reloads;
    window->userAgents.setMode(UserAgentMode::firefoxMac);
    ASSERT_TRUE(site("https://example.com"));
    SiteSettings expected;
    expected.userAgent = UserAgentMode::firefoxMac;
    // Compares the whole struct, so a preset that also touched another setting would fail.
    EXPECT_EQ(*site("https://example.com"), expected);
    EXPECT_EQ(window->userAgents.selectedSiteMode(), UserAgentMode::firefoxMac);
    EXPECT_EQ(pageOf(*tab).reloads, reloads + 1);
    ASSERT_TRUE(pageOf(*tab).customUserAgent());
    EXPECT_NE(pageOf(*tab).customUserAgent()->find("Firefox"), std::string::npos);

    // A site's other settings stay.
    app.updateProfile(first, [](Profile& p) { (*p.siteSettings)["https://example.com"].zoom = 1.5; });
    window->userAgents.setMode(UserAgentMode::desktop);
    EXPECT_EQ(site("https://example.com")->zoom, 1.5);

    // Nothing while onboarding shows.
    app.onboardingVisible = true;
    // The call is ignored, so the mode stays at the desktop value set just before.
    window->userAgents.setMode(UserAgentMode::chromeOS);
    EXPECT_EQ(window->userAgents.selectedSiteMode(), UserAgentMode::desktop);
}

TEST_F(SiteUserAgents, ACustomAgentMustBeValid) {
    loadedTab("https://example.com/");
    // In turn: no text, only blanks, a line break, a character outside ASCII, and 1025 characters,
    // one more than the limit of 1024.
    for (std::optional<std::string> bad : {std::optional<std::string>(), std::optional<std::string>(" \t "),
                                           std::optional<std::string>("a\nb"), std::optional<std::string>("agent é"),
                                           std::optional<std::string>(std::string(1025, 'a'))}) {
        window->userAgents.setMode(UserAgentMode::custom, bad);
        // A refused agent must not leave even an entry with defaults behind.
        EXPECT_FALSE(site("https://example.com"));
    }
    window->userAgents.setMode(UserAgentMode::custom, std::string("MyAgent/1.0"));
    EXPECT_EQ(window->userAgents.selectedSiteMode(), UserAgentMode::custom);
    EXPECT_EQ(site("https://example.com")->customUserAgent, "MyAgent/1.0");
}

TEST_F(SiteUserAgents, TheSheetAppliesATrimmedAgentOnlyToThePageItWasAskedFor) {
    auto tab = loadedTab("https://example.com/");
    window->userAgents.promptForCustom();
    ASSERT_EQ(sheets.shown.size(), 1u);
    EXPECT_EQ(sheets.shown[0].title, "custom user agent");
    EXPECT_EQ(sheets.shown[0].message, "applies to this website until you choose another user agent.");
    EXPECT_EQ(sheets.shown[0].firstButton, "apply");
    EXPECT_EQ(sheets.shown[0].secondButton, "cancel");
    // Without a stored agent the field starts with the one the page is given now.
    EXPECT_EQ(sheets.shown[0].defaultText, pageOf(*tab).customUserAgent());
    // The spaces in front and the tab at the end are cut before the agent is stored and given to
    // the page.
    sheets.answer(sheetResponse::first, "  MyAgent/2.0\t");
    EXPECT_EQ(site("https://example.com")->customUserAgent, "MyAgent/2.0");
    EXPECT_EQ(pageOf(*tab).customUserAgent(), "MyAgent/2.0");

    // The stored agent starts the next sheet; an invalid one is refused with the error text.
    window->userAgents.promptForCustom();
    EXPECT_EQ(sheets.shown.back().defaultText, "MyAgent/2.0");
    sheets.answer(sheetResponse::first, "line\nbreak");
    EXPECT_EQ(window->error.get(), "use 1–1024 characters without line breaks or control characters");
    // The refused text leaves the earlier agent in place.
    EXPECT_EQ(site("https://example.com")->customUserAgent, "MyAgent/2.0");

    // Cancel, or apply after the tab went to another page, changes nothing.
    window->userAgents.promptForCustom();
    // The text is valid, so only the cancel button keeps it from being stored.
    sheets.answer(sheetResponse::second, "Other/1.0");
    window->userAgents.promptForCustom();
    // The page changes while the sheet is still open. The late apply must then reach neither the
    // site it was asked for nor the one now showing.
    tab->load(*Url::parse("https://other.example/"));
    pageOf(*tab).finishLoad(tab->currentNavigation.handle, "https://other.example/", "other");
    sheets.answer(sheetResponse::first, "Other/1.0");
    EXPECT_EQ(site("https://example.com")->customUserAgent, "MyAgent/2.0");
    EXPECT_FALSE(site("https://other.example"));
}
