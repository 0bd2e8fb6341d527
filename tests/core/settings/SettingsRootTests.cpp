/*
 * Runs the settings root against a real window and app state, where the navigation has side
 * effects: preference writes that signal and schedule a save, searches over the profile's saved
 * websites, and a deletion that reaches the disk. The fixture counts preference signals and lets a
 * test change the battery answer while a root is alive. Saves and file jobs run later, so a test
 * has to advance the queue or settle the environment before it reads a file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/monitor/ResourceMonitor.h"
#include "core/settings/SettingsRoot.h"
#include "support/WindowFixture.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

class SettingsRootTest : public test::WindowTest {
protected:
    SettingsRootTest() {
        connections.push_back(app.preferencesChanged().connect([this] { ++preferenceChanges; }));
    }
    void saveSites(const std::vector<std::string>& keys) {
        app.updateProfile(window->selectedProfileID.get(), [&](Profile& profile) {
            // Starts from an empty map, so records saved earlier in this profile are dropped and
            // not merged.
            profile.siteSettings.emplace();
            for (const auto& key : keys) (*profile.siteSettings)[key] = SiteSettings{};
        });
    }
    std::string sessionText() {
        // The save is delayed: time must pass for it to start, and settle() then lets the writing
        // finish. Reading sooner would find an old file or none, which gives an empty string.
        env.mainQueue.advance(300ms);
        env.settle();
        std::ifstream in(env.dataDirectory() / "session.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int preferenceChanges = 0;
    bool battery = false;
};

TEST_F(SettingsRootTest, APreferenceWriteStoresADefiniteValueAndSchedulesTheSave) {
    ASSERT_FALSE(app.preferences().warnBeforeQuitting);
    EXPECT_FALSE(app.savePending());
    writePreference(*window, [](BrowserPreferences& p) { p.warnBeforeQuitting = true; });
    EXPECT_EQ(app.preferences().warnBeforeQuitting, std::optional<bool>(true));
    EXPECT_EQ(preferenceChanges, 1);
    // This has to come before sessionText(), which moves time past the delay and lets the save
    // run.
    EXPECT_TRUE(app.savePending());
    EXPECT_NE(sessionText().find("\"warnBeforeQuitting\":true"), std::string::npos);
    // Writing the value the field reads as when unset still stores it.
    writePreference(*window, [](BrowserPreferences& p) { p.restoreSession = true; });
    EXPECT_EQ(app.preferences().restoreSession, std::optional<bool>(true));
}

TEST_F(SettingsRootTest, SidebarOnlyTitlebarOffAlsoDropsThePageMarginsWithOneSave) {
    setSidebarOnlyChrome(*window, false);
    EXPECT_EQ(app.preferences().sidebarOnlyChrome, std::optional<bool>(false));
    EXPECT_EQ(app.preferences().insetCollapsedPage, std::optional<bool>(false));
    // Two preferences change, and the signal is raised for each.
    EXPECT_EQ(preferenceChanges, 2);
    EXPECT_TRUE(app.savePending());
    // On again: the margins stay as they were.
    setSidebarOnlyChrome(*window, true);
    EXPECT_EQ(app.preferences().sidebarOnlyChrome, std::optional<bool>(true));
    EXPECT_EQ(app.preferences().insetCollapsedPage, std::optional<bool>(false));
}

TEST_F(SettingsRootTest, TheSearchCoversTheProfilesSavedWebsitesAndApplications) {
    saveSites({"https://zeta.example", "https://alpha.example"});
    // The root gets a callback, not a value, so it can ask about the battery again at a later
    // search.
    SettingsRoot root(*window, "general", [this] { return battery; });
    // The keys come back sorted although they were saved the other way round.
    EXPECT_EQ(root.savedWebsiteKeys(),
              (std::vector<std::string>{"https://alpha.example", "https://zeta.example"}));
    root.setQuery("example");
    const auto results = root.searchResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].title, "alpha.example");
    root.setQuery("power saver");
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& result : root.searchResults()) out.push_back(result.title);
        return out;
    };
    EXPECT_EQ(titles(), std::vector<std::string>{"performance indicator"});
    // No new query is set: the same one gives another result because the next search asks the
    // callback again.
    battery = true;
    EXPECT_EQ(titles(), (std::vector<std::string>{"power saver", "performance indicator"}));
}

TEST_F(SettingsRootTest, ReturnOpensTheFirstResultAndABlankQueryOpensNothing) {
    // There is no battery callback here, and the search still has to work.
    SettingsRoot root(*window, "general", {});
    root.setQuery("   ");
    EXPECT_FALSE(root.submitSearch());
    EXPECT_EQ(root.state().section, "general");
    root.setQuery("cookies");
    EXPECT_TRUE(root.submitSearch());
    EXPECT_EQ(root.state().section, "privacy");
    EXPECT_EQ(root.state().selectedSetting, std::optional<std::string>("cookies"));
    // Opening a result ends the search, so the section shows in place of the result list.
    EXPECT_EQ(root.state().query, "");
    EXPECT_TRUE(root.state().sidebarFocused);
}

TEST_F(SettingsRootTest, ANewSectionOrQueryBringsTheHeadingBack) {
    SettingsRoot root(*window, "general", {});
    int changes = 0;
    root.changed().connect([&](const SettingsRootState&) { ++changes; });
    root.setHeadingPassed(true);
    // Setting the same value again must not signal, hence one change for two calls.
    root.setHeadingPassed(true);
    EXPECT_EQ(changes, 1);
    root.selectSection("privacy");
    EXPECT_FALSE(root.state().headingPassed);
    // Selecting the section has just cleared the flag, so it is set again for the query to have
    // something to clear.
    root.setHeadingPassed(true);
    root.setQuery("c");
    EXPECT_FALSE(root.state().headingPassed);
}

TEST_F(SettingsRootTest, SwitchingTheWindowsProfileClearsTheWebsitesFilterAndRows) {
    SettingsRoot root(*window, "websites", {});
    root.setWebsiteSearch("exa");
    root.setWebsiteExpanded("https://example.com", true);
    // Nothing is called on the root: it has to notice the window's switch itself. The filter and
    // open rows refer to the old profile's websites.
    window->selectProfile(second, false);
    EXPECT_EQ(root.state().websiteSearch, "");
    EXPECT_TRUE(root.state().expandedWebsites.empty());
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

TEST_F(SettingsRootTest, DeletingBrowsingTimeLeavesAnEmptyListOnlyTheOwnerReads) {
    auto& monitor = app.makeResourceMonitor();
    BrowsingTimeRecord record;
    record.host = "example.com";
    record.seconds = 5;
    monitor.records = {record};
    // Tracking is turned on first, so the last check can show that deleting the records leaves the
    // choice alone.
    writePreference(*window, [](BrowserPreferences& p) { p.tracksScreenTime = true; });
    app.deleteBrowsingTime();
    // The list in memory is empty at once, while the file follows only after settle().
    EXPECT_TRUE(monitor.records.get().empty());
    const auto file = env.dataDirectory() / "browsing-time.json";
    EXPECT_FALSE(std::filesystem::exists(file));  // written by a background job
    env.settle();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[]");
    // The mask leaves just the permission bits for the comparison; they must be read and write for
    // the owner and nothing for others.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(app.preferences().tracksScreenTime, std::optional<bool>(true));
}

}  // namespace
}  // namespace mirl
