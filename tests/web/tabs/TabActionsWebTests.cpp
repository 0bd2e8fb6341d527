/*
 * Drives tab actions against live pages and checks what the user would find afterwards: history
 * menus, a site's zoom, a tab moved between windows, and pins. Pages come from the loopback
 * server, and each page's title equals its path without the slash, which is how the helpers know a
 * load has arrived. The tests about lasting state close the window, call restart() to write the
 * session and build a second application on the same stores, then look at the windows it makes.
 * They finish by giving the fixture an open window again.
 */
#include <gtest/gtest.h>

#include "core/tabs/window/BackForwardMenu.h"
#include "core/tabs/window/TabTextPrompt.h"
#include "support/FakeWindowCoordinator.h"
#include "support/WebWindowFixture.h"

namespace mirl::test {
namespace {

// Tab actions on real pages: three titled pages of one site.
class TabActionsWebTest : public WebWindowTest {
protected:
    // The base class registers its own pages first; this adds a third, so that a history can have
    // two entries on one side.
    void serve() override {
        WebWindowTest::serve();
        server.server.Get("/three", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>three</title></head><body>three</body></html>", "text/html");
        });
    }

    // Opens the address in a new selected tab, shows it and waits for its title.
    std::shared_ptr<BrowserTab> openAndWait(const std::string& path, BrowserWindowState& in) {
        auto tab = in.openTab(Url::parse(server.url(path)), std::nullopt, false, nullptr, true);
        EXPECT_TRUE(tab);
        if (!tab) return nullptr;
        // A GTK window has one child, so showing this tab's view takes the place of the one shown
        // before.
        gtk_window_set_child(GTK_WINDOW(gtkWindow), static_cast<WebKitPage*>(tab->webView())->widget());
        // Dropping the leading slash gives the expected title: "/two" waits for "two". A new route
        // needs a title that follows this pattern.
        EXPECT_TRUE(waitForTitle(*tab, path.substr(1))) << path;
        return tab;
    }
    // An ASSERT in a helper returns from the helper only. The calling test goes on, with the
    // failure recorded.
    void loadAndWait(BrowserTab& tab, const std::string& path) {
        tab.load(*Url::parse(server.url(path)));
        ASSERT_TRUE(waitForTitle(tab, path.substr(1))) << path;
        // Title and address are separate values on the tab, so both are awaited before a test goes
        // on to the next step.
        ASSERT_TRUE(runMainLoopUntil([&] { return tab.url.get() && tab.url.get()->absoluteString() == server.url(path); }));
    }
    std::vector<std::string> titles(const std::vector<HistoryDestination>& destinations) {
        std::vector<std::string> out;
        for (const auto& destination : destinations) out.push_back(destination.title);
        return out;
    }
    // Writes the session, then starts the application again on it.
    std::unique_ptr<BrowserApplication> restart() {
        // Saving leaves work with the background runner, and runAll() carries it out. Without that
        // step the second application could start from older data.
        app.saveAllNow();
        background.runAll();
        // The same stores, defaults and folders are handed over, which is what lets the new
        // application find what the first one saved. The first one is still alive at this point.
        auto again = std::make_unique<BrowserApplication>(
            BrowserEnvironment{queue, clock, background, keychain, logins, owner, defaults, stores, pages, domains, desktop,
                               AppPaths(folder / "data", folder / "cache", folder / "config")});
        again->onboardingVisible = false;
        return again;
    }
};

TEST_F(TabActionsWebTest, TheBackMenuListsTheRealHistoryAndGoesWhereChosen) {
    auto tab = openAndWait("/one", *window);
    ASSERT_TRUE(tab);
    loadAndWait(*tab, "/two");
    loadAndWait(*tab, "/three");

    // The last argument picks the direction, true for back and false for forward. Both lists start
    // with the nearest page: from "three" the back list is "two", "one", and from "one" the
    // forward list is "two", "three".
    auto back = historyDestinations(*window, window->selectedTab(), true);
    EXPECT_EQ(titles(back), (std::vector<std::string>{"two", "one"}));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].address, server.url("/one"));
    EXPECT_TRUE(historyDestinations(*window, window->selectedTab(), false).empty());

    // Entry 1 is two steps back, so this checks a jump over "two" and not a plain step back.
    ASSERT_TRUE(goToDestination(window->selectedTab(), back[1]));
    ASSERT_TRUE(waitForTitle(*tab, "one"));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/one"));
    // The forward list may fill a little after the title changes, so its size is polled before its
    // content is compared.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return historyDestinations(*window, window->selectedTab(), false).size() == 2; }));
    EXPECT_EQ(titles(historyDestinations(*window, window->selectedTab(), false)),
              (std::vector<std::string>{"two", "three"}));

    // A destination of a tab that is no longer selected goes nowhere.
    auto forward = historyDestinations(*window, window->selectedTab(), false);
    openAndWait("/two", *window);
    EXPECT_FALSE(goToDestination(window->selectedTab(), forward[0]));
}

TEST_F(TabActionsWebTest, ASitesZoomIsKeptAcrossTabsAndRestarts) {
    auto tab = openAndWait("/one", *window);
    ASSERT_TRUE(tab);
    // The zoom is set through the window while "/one" is selected. "/two" and "/three" share its
    // site, so they are expected to open at 1.5 as well.
    window->setZoom(1.5);
    EXPECT_DOUBLE_EQ(tab->webView()->pageZoom(), 1.5);

    auto other = openAndWait("/two", *window);
    ASSERT_TRUE(other);
    EXPECT_DOUBLE_EQ(other->webView()->pageZoom(), 1.5);

    // The window closes before restart() saves, so the session is written as it stands after
    // closing.
    window->windowWillClose();
    auto again = restart();
    auto windows = again->makeInitialWindows();
    ASSERT_FALSE(windows.empty());
    auto& restored = *windows.front();
    auto reopened = openAndWait("/three", restored);
    ASSERT_TRUE(reopened);
    EXPECT_DOUBLE_EQ(reopened->webView()->pageZoom(), 1.5);
    restored.windowWillClose();
    // The fixture's window was closed above, so the member gets an open one again before the test
    // ends.
    window = app.openWindow(profileID, std::nullopt, false);
}

TEST_F(TabActionsWebTest, ATabMovedToAnotherWindowKeepsItsPageAndHistory) {
    // Lives until the end of the test, and so outlasts the second window, which is closed on the
    // last line.
    FakeWindowCoordinator coordinator(app);
    auto first = openAndWait("/one", *window);
    ASSERT_TRUE(first);
    loadAndWait(*first, "/two");
    // A second tab is left behind on purpose, so that the old window still has one after the move.
    // Opening it also selected it, hence the return to the first tab.
    auto kept = openAndWait("/three", *window);
    window->selectTab(*first);

    window->openInNewWindow(*first);
    ASSERT_EQ(app.windows.get().size(), 2u);
    // The list held one window before the move, so the last entry is the new one.
    auto& opened = *app.windows.get().back();
    // `first` is expected to end up disposed, so the page and its history are checked through the
    // tab that the new window holds.
    auto moved = opened.selectedTab();
    ASSERT_TRUE(moved);
    gtk_window_set_child(GTK_WINDOW(gtkWindow), static_cast<WebKitPage*>(moved->webView())->widget());
    ASSERT_TRUE(waitForTitle(*moved, "two"));
    EXPECT_EQ(moved->url.get()->absoluteString(), server.url("/two"));
    // The back list is read only once the moved tab reports that it can go back.
    ASSERT_TRUE(runMainLoopUntil([&] { return moved->canGoBack.get(); }));
    EXPECT_EQ(titles(historyDestinations(opened, opened.selectedTab(), true)),
              std::vector<std::string>{"one"});
    // The page lets the tab go; the other tab stays.
    ASSERT_TRUE(runMainLoopUntil([&] { return first->isDisposed.get(); }));
    auto left = window->tabs();
    EXPECT_NE(std::find(left.begin(), left.end(), kept), left.end());
    opened.windowWillClose();
}

TEST_F(TabActionsWebTest, PinsTheirNamesAndPinnedAddressesSurviveARestart) {
    auto tab = openAndWait("/one", *window);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(window->pinTab(*tab, false));
    // The editor opens only where a window owner can show it.
    FakeWindowCoordinator coordinator(app);
    // The last argument chooses what is edited: false for the pin's name, true for its address.
    // make() can return null, which is checked before use.
    auto rename = TabTextPrompt::make(*window, window->tabHover, *tab, false);
    ASSERT_TRUE(rename);
    // The spaces around the name are there to be trimmed: "  home  " must come back as "home"
    // after the restart.
    rename->complete(true, "  home  ");
    auto address = TabTextPrompt::make(*window, window->tabHover, *tab, true);
    ASSERT_TRUE(address);
    address->complete(true, server.url("/two"));
    EXPECT_EQ(tab->pinnedAddress, server.url("/two"));

    window->windowWillClose();
    auto again = restart();
    auto windows = again->makeInitialWindows();
    ASSERT_FALSE(windows.empty());
    auto& restored = *windows.front();
    // The profile's tabs are restored before the pins are read from the window.
    restored.restoreProfileTabs(profileID);
    // The pin is checked in two places, first as the shortcut saved in the profile and then as a
    // live tab in the window. A profile with no shortcuts gives an empty list here and fails on
    // the size.
    const auto shortcuts = again->profile(profileID)->pinShortcuts.value_or(std::vector<SavedTab>{});
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0].pinnedTitle, "home");
    EXPECT_EQ(shortcuts[0].pinnedAddress, server.url("/two"));
    auto pins = restored.pinnedTabs();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0]->pinnedTitle.get(), "home");
    EXPECT_EQ(pins[0]->pinnedAddress, server.url("/two"));
    EXPECT_EQ(pins[0]->displayTitle(), "home");
    // Returning to the pinned page loads the edited address.
    restored.openPinnedTab(*pins[0]);
    // The view is fetched after the pin has been opened, then shown. "two" is the edited address's
    // title; the tab was pinned while on "one".
    gtk_window_set_child(GTK_WINDOW(gtkWindow), static_cast<WebKitPage*>(pins[0]->webView())->widget());
    ASSERT_TRUE(waitForTitle(*pins[0], "two"));
    restored.windowWillClose();
    window = app.openWindow(profileID, std::nullopt, false);
}

}  // namespace
}  // namespace mirl::test
