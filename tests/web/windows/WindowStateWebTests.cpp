#include <gtest/gtest.h>

#include "support/WebWindowFixture.h"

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
    EXPECT_TRUE(window->tabStrip.closedTabs[profileID][0].interactionState);

    window->reopenLastClosedTab();
    auto reopened = window->selectedTab();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened->id, tab->id);
    showSelected();
    ASSERT_TRUE(waitForTitle(*reopened, "two"));
    EXPECT_EQ(reopened->url.get()->absoluteString(), server.url("/two"));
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
