/*
 * Drives real pages through closing and reopening a tab, storing a cookie and deleting a profile,
 * checking both the window's state and the files on disk. The deletion steps live in one fixture
 * method that two tests run, one with the default options and one with an extension runtime that
 * also holds the profile's store. That method needs its order: the cookie file must exist and the
 * tab handle must be gone before the deletion starts.
 */
#include <gtest/gtest.h>

#include "core/base/ExceptionText.h"
#include "support/WebWindowFixture.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;

using WindowStateWebTest = test::WebWindowTest;

TEST_F(WindowStateWebTest, AReopenedTabComesBackWithItsHistory) {
    auto tab = window->openTab(Url::parse(server.url("/one")), profileID, false, nullptr, true);
    showSelected();
    ASSERT_TRUE(waitForTitle(*tab, "one"));
    tab->load(*Url::parse(server.url("/two")));
    ASSERT_TRUE(waitForTitle(*tab, "two"));

    // Both pages entered the profile's history, newest first, and the workspace follows the tab.
    const auto& history = app.profile(profileID)->history;
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[0].address, server.url("/two"));
    EXPECT_EQ(history[1].address, server.url("/one"));
    EXPECT_EQ(window->tabStrip.workspaces[profileID].tabs.front().address, server.url("/two"));

    window->closeTab(*tab);
    ASSERT_EQ(window->tabStrip.closedTabs[profileID].size(), 1u);
    // The address alone would bring back /two with nothing behind it; the back list checked at the
    // end needs this saved state.
    EXPECT_TRUE(window->tabStrip.closedTabs[profileID][0].interactionState);

    window->reopenLastClosedTab();
    auto reopened = window->selectedTab();
    ASSERT_TRUE(reopened);
    // Reopening makes a new tab with its own id; the closed one is still held by this test.
    EXPECT_NE(reopened->id, tab->id);
    showSelected();
    ASSERT_TRUE(waitForTitle(*reopened, "two"));
    EXPECT_EQ(reopened->url.get()->absoluteString(), server.url("/two"));
    // Polled, since the back list may become available only after the title. Here /one lies behind
    // /two.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return reopened->canGoBack.get(); }));
}

TEST_F(WindowStateWebTest, ATabsPageKeepsItsCookiesInItsProfilesStore) {
    auto tab = window->openTab(Url::parse(server.url("/one")), profileID, false, nullptr, true);
    showSelected();
    ASSERT_TRUE(waitForTitle(*tab, "one"));
    auto* runtime = app.runtime(profileID);
    EXPECT_EQ(runtime->dataStore(), stores.persistentStore(profileID));
    EXPECT_TRUE(std::filesystem::exists(stores.dataFolder(profileID) / "cookies.sqlite"));
}

namespace {

// Built on first use and kept until the process exits, so it outlives the runtimes that tests
// create with it.
GLibMainQueue& extensionQueue() {
    static GLibMainQueue queue;
    return queue;
}

BrowserApplication::Options withExtensions() {
    BrowserApplication::Options options;
    // Ignores the profile's id and moves the shared pointer in, which gives the runtime its own
    // share of the store.
    options.extensionRuntime = [](const Uuid&, std::shared_ptr<WebsiteDataStore> dataStore) {
        return std::make_unique<WebKitExtensionRuntime>(std::move(dataStore), extensionQueue());
    };
    return options;
}

}  // namespace

class ProfileDeletionWebTest : public test::WebWindowTest {
protected:
    ProfileDeletionWebTest() = default;
    explicit ProfileDeletionWebTest(BrowserApplication::Options options)
        : WebWindowTest(std::move(options)) {}

    // Deletes a second profile whose tab stored a cookie, and checks that its website data left
    // the disk with it, once its pages (and its extensions) had let the store go, without a word
    // to the user.
    void deleteASecondProfile() {
        window->createProfile("second", "🌱", false);
        // The new profile's id is taken from the selection, so creation must have selected it; the
        // next check confirms that.
        const Uuid second = window->selectedProfileID.get();
        ASSERT_NE(second, profileID);
        auto tab = window->openTab(Url::parse(server.url("/one")), second, false, nullptr, true);
        showSelected();
        ASSERT_TRUE(waitForTitle(*tab, "one"));
        // Without a cookie file on disk first, the later check that the folder is gone would prove
        // nothing.
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return std::filesystem::exists(stores.dataFolder(second) / "cookies.sqlite"); }, 60));
        // This handle would otherwise keep the tab, and with it the page's hold on the store,
        // alive during the deletion.
        tab.reset();

        // Two levels: no value means still running, a null pointer inside means success, and a
        // non-null one carries the failure.
        std::optional<std::exception_ptr> outcome;
        app.deleteProfile(second, [&](std::exception_ptr failure) { outcome = failure; });
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                // Queued background work runs only when asked, so each pass drains it between
                // turns of the main loop until the callback reports.
                background.runAll();
                return outcome.has_value();
            },
            30));
        EXPECT_FALSE(*outcome) << exceptionText(*outcome, "");
        EXPECT_FALSE(std::filesystem::exists(stores.dataFolder(second)));
        EXPECT_FALSE(std::filesystem::exists(stores.cacheFolder(second)));
        EXPECT_TRUE(app.pendingProfileDeletions().empty());
        EXPECT_EQ(app.error.get(), std::nullopt);
        // The first profile's data must survive, which shows the deletion was limited to one
        // profile.
        EXPECT_TRUE(std::filesystem::exists(stores.dataFolder(profileID)));
    }
};

class ProfileDeletionWithExtensionsTest : public ProfileDeletionWebTest {
protected:
    ProfileDeletionWithExtensionsTest() : ProfileDeletionWebTest(withExtensions()) {}
};

TEST_F(ProfileDeletionWebTest, ADeletedProfilesWebsiteDataGoesWithIt) { deleteASecondProfile(); }

// The profile's extension runtime holds its store too.
TEST_F(ProfileDeletionWithExtensionsTest, ADeletedProfilesWebsiteDataGoesWithItsExtensions) {
    deleteASecondProfile();
}
