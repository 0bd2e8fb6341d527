/*
 * Covers what closing a tab does to the selection, the split, the opener, the window and each
 * profile's list of closed tabs. Two tests call successorAfterClose and recordClosedTab directly;
 * the others drive a window from the shared fixture through closeTab and then read its state. A
 * closed page normally becomes a record in tabStrip.closedTabs, from which reopenClosedTab and
 * reopenLastClosedTab make new tabs. Several tests write tabStrip, split or pendingOpenerReturn by
 * hand to set up the state that closeTab then acts on.
 */
#include <gtest/gtest.h>

#include "support/WindowFixture.h"

using namespace mirl;
using namespace std::chrono_literals;
using test::savedPage;

using Closing = test::WindowTest;

TEST(SuccessorAfterClose, PrefersOpenerThenSplitThenRecentThenPosition) {
    // These are the tabs left after the close, while closedIndex is the place the closed tab had
    // before it. With index 1, the tab that followed has already moved into that place, so b is
    // expected.
    std::vector<SavedTab> remaining(3);
    auto a = remaining[0].id, b = remaining[1].id, c = remaining[2].id;
    auto opener = Uuid::make(), split = Uuid::make(), recent = Uuid::make();
    struct Case {
        const char* name;
        std::vector<SavedTab> tabs;
        std::size_t closedIndex;
        std::optional<Uuid> opener, split, recent, expected;
    };
    // The first four rows drop one candidate at a time, so each shows which one takes over when
    // those before it are absent. In the sixth, index 3 lies past the three remaining tabs, and
    // the choice falls back to the last one, c.
    const Case cases[] = {
        {"opener first", remaining, 1, opener, split, recent, opener},
        {"then the split's other tab", remaining, 1, std::nullopt, split, recent, split},
        {"then the latest selection", remaining, 1, std::nullopt, std::nullopt, recent, recent},
        {"then the tab that followed", remaining, 1, std::nullopt, std::nullopt, std::nullopt, b},
        {"the first stays first", remaining, 0, std::nullopt, std::nullopt, std::nullopt, a},
        {"the last closed: the new last", remaining, 3, std::nullopt, std::nullopt, std::nullopt, c},
        {"nothing left", {}, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& t : cases)
        EXPECT_EQ(successorAfterClose(t.tabs, t.closedIndex, t.opener, t.split, t.recent), t.expected)
            << t.name;
}

TEST(RecordClosedTab, KeepsTheNewestTwenty) {
    std::vector<ClosedTab> list;
    std::vector<Uuid> ids;
    // Records are appended, so the 21st pushes out ids[0] at the front and ids[20] ends up at the
    // back.
    for (int i = 0; i < 21; ++i) {
        SavedTab saved;
        ids.push_back(saved.id);
        recordClosedTab(list, {saved, nullptr});
    }
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front().saved.id, ids[1]);
    EXPECT_EQ(list.back().saved.id, ids[20]);
}

TEST_F(Closing, TheNextSelectionFollowsTheRecentTabsThenThePosition) {
    auto tabs = showPages(5);
    // The recent order, newest first, becomes 2, 1, 3. Closing 2 and then 1 walks back through it.
    window->selectTab(*tabs[3]);
    window->selectTab(*tabs[1]);
    window->selectTab(*tabs[2]);
    // The most recently selected live tab.
    window->closeTab(*tabs[2]);
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    // Tab 3 was selected before tab 1; tab 0 never was.
    window->closeTab(*tabs[1]);
    EXPECT_EQ(window->selectedTab(), tabs[3]);
    // No recent tab left: the tab that followed (none: the last, so the new last).
    window->tabStrip.recentTabIDs[first].clear();
    // Tabs 0, 3 and 4 are left, with tab 3 at index 1. Once it is gone, tab 4 has that index and
    // gets the selection.
    window->closeTab(*tabs[3]);
    EXPECT_EQ(window->selectedTab(), tabs[4]);
    EXPECT_EQ(ids(window->tabs()), (std::vector<Uuid>{tabs[0]->id, tabs[4]->id}));
    // Cleared again so that position alone decides: tab 4 was the last, and tab 0 is the new last.
    window->tabStrip.recentTabIDs[first].clear();
    window->closeTab(*tabs[4]);
    EXPECT_EQ(window->selectedTab(), tabs[0]);
}

TEST_F(Closing, ClosingAnotherTabLeavesTheSelection) {
    auto tabs = showPages(3);
    window->selectTab(*tabs[1]);
    window->closeTab(*tabs[2]);
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    EXPECT_TRUE(tabs[2]->isDisposed.get());
    // The tab leaves the profile's runtime as well; only the shared pointer held by the test keeps
    // the disposed object readable.
    EXPECT_FALSE(runtime(first).tab(tabs[2]->id));
}

TEST_F(Closing, TheSplitsOtherTabIsNextWhileItLives) {
    auto tabs = showPages(4);
    window->selectTab(*tabs[1]);
    // Position alone would choose tab 2, which follows tab 1, so landing on tab 3 shows that the
    // split was consulted.
    window->split.browserSplit = BrowserSplit{tabs[1]->id, tabs[3]->id};
    window->closeTab(*tabs[1]);
    EXPECT_FALSE(window->split.browserSplit.get());
    EXPECT_EQ(window->selectedTab(), tabs[3]);

    // The split ends even when its other tab is gone.
    window->split.browserSplit = BrowserSplit{tabs[3]->id, Uuid::make()};
    // The made-up partner id matches no live tab, so it has to be passed over for one that exists.
    window->closeTab(*tabs[3]);
    EXPECT_FALSE(window->split.browserSplit.get());
    EXPECT_EQ(window->selectedTab(), tabs[2]);
}

TEST_F(Closing, TabsOfOtherWindowsAndDisposedTabsAreLeftAlone) {
    auto tabs = showPages(2);
    auto other = app.openWindow(first, std::nullopt, false);
    other->restoreProfileTabs(first);
    // Both windows show the same profile, so closeTab has to tell its own tabs by window and not
    // by profile.
    auto foreign = other->tabs()[0];
    window->closeTab(*foreign);
    EXPECT_FALSE(foreign->isDisposed.get());
    tabs[1]->dispose();
    // Read after the dispose, so that only a change made by closeTab could move it.
    auto revision = runtime(first).tabsRevision();
    window->closeTab(*tabs[1]);
    EXPECT_EQ(runtime(first).tabsRevision(), revision);
    EXPECT_TRUE(window->tabStrip.closedTabs[first].empty());
}

TEST_F(Closing, TheLastBlankTabClosesTheWindow) {
    window->restoreProfileTabs(first);
    // Nothing was put into the workspace beforehand, so restoring gives a single blank tab.
    auto blank = window->tabs()[0];
    window->closeTab(*blank);
    EXPECT_EQ(native.closes, 1);
    EXPECT_FALSE(blank->isDisposed.get());  // the window's teardown takes it
    // A blank tab leaves no record to reopen, unlike the page in the next test.
    EXPECT_TRUE(window->tabStrip.closedTabs[first].empty());
    EXPECT_EQ(window->tabs().size(), 1u);
}

TEST_F(Closing, TheLastPageIsKeptAndAStartPageTakesItsPlace) {
    auto page = showPages(1)[0];
    // The same call on a page takes another path: the page is recorded and replaced, and the
    // window is not asked to close.
    window->closeTab(*page);
    EXPECT_EQ(native.closes, 0);
    ASSERT_EQ(window->tabStrip.closedTabs[first].size(), 1u);
    EXPECT_EQ(window->tabStrip.closedTabs[first][0].saved.id, page->id);
    auto tabs = window->tabs();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_TRUE(tabs[0]->isSettledOnURL());
    EXPECT_EQ(window->selectedTab(), tabs[0]);
}

TEST_F(Closing, TwentyClosedTabsPerProfile) {
    auto tabs = showPages(23);
    window->restoreProfileTabs(second);
    auto otherProfile = window->tabStrip.workspaces[second].tabs;
    // A record of the second profile, to show that an overflow in the first trims only the first
    // one's list.
    window->tabStrip.closedTabs[second].push_back({savedPage("https://kept.example/"), nullptr});
    // Closes tabs 0 to 20 of 23. Two pages stay open, so the handling of a last tab never comes
    // in, and the record of tab 0 is the one that falls out.
    for (int i = 0; i < 21; ++i) window->closeTab(*tabs[static_cast<std::size_t>(i)]);
    const auto& closed = window->tabStrip.closedTabs[first];
    ASSERT_EQ(closed.size(), 20u);
    EXPECT_EQ(closed.front().saved.id, tabs[1]->id);
    EXPECT_EQ(closed.back().saved.id, tabs[20]->id);
    EXPECT_EQ(window->tabStrip.closedTabs[second].size(), 1u);
}

TEST_F(Closing, ReopenedTabsAreNewTabsAtTheEndAndSelected) {
    auto tabs = showPages(4);
    // The title loaded here is what both the record and the reopened tab have to carry.
    finishLoading(*tabs[0], "first page");
    window->closeTab(*tabs[0]);
    window->closeTab(*tabs[2]);
    auto recent = window->recentlyClosedTabs();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].id, tabs[2]->id);  // newest first
    EXPECT_EQ(recent[1].saved.title, "first page");

    EXPECT_TRUE(window->reopenClosedTab(tabs[0]->id));
    EXPECT_FALSE(window->reopenClosedTab(tabs[0]->id));  // the record was taken
    auto reopened = window->selectedTab();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened->id, tabs[0]->id);
    EXPECT_EQ(workspaceIDs(first).back(), reopened->id);
    EXPECT_EQ(reopened->title.get(), "first page");
    // Its page history came back: the selection woke it into a new page with that history.
    EXPECT_FALSE(reopened->sleeping.get());
    EXPECT_EQ(pageOf(*reopened).restores, 1);
    EXPECT_EQ(pageOf(*reopened).list.current->address(), "https://example.com/0");

    window->reopenLastClosedTab();
    EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(), "https://example.com/2");
    window->reopenLastClosedTab();  // nothing left
    // Four pages, two closed and two reopened make four again; the call on an empty list added
    // nothing.
    EXPECT_EQ(window->tabs().size(), 4u);
}

TEST_F(Closing, AReopenedTabDropsAPinOrGroupThatIsGone) {
    auto tabs = showPages(3);
    // A pin that another tab shows, a pin that no longer exists, a group that was deleted.
    window->togglePinned(*tabs[0]);
    auto pinID = *tabs[0]->pinnedShortcutID;
    SavedTab pinnedCopy = tabs[0]->savedTab();
    // The new id makes the record a different tab. Tab 0 stays open and goes on showing the pin,
    // so the reopened copy can't take it.
    pinnedCopy.id = Uuid::make();
    SavedTab goneCopy = pinnedCopy;
    goneCopy.id = Uuid::make();
    goneCopy.pinnedShortcutID = Uuid::make();
    SavedTab grouped = tabs[1]->savedTab();
    grouped.id = Uuid::make();
    grouped.groupID = Uuid::make();
    for (const auto& saved : {pinnedCopy, goneCopy, grouped})
        window->tabStrip.closedTabs[first].push_back({saved, nullptr});

    // Goes through the records in the reverse of their stored order. Each is named by its id, so
    // its place in the list doesn't matter. The reopened tab is read through the selection because
    // it gets a new id.
    for (const auto& saved : {grouped, goneCopy, pinnedCopy}) {
        ASSERT_TRUE(window->reopenClosedTab(saved.id));
        auto tab = window->selectedTab();
        EXPECT_FALSE(tab->pinned.get());
        EXPECT_FALSE(tab->pinnedShortcutID);
        EXPECT_FALSE(tab->groupID);
    }
    // The pin itself stays.
    EXPECT_EQ(window->profileRecord(first).pinShortcuts->front().id, pinID);
}

TEST_F(Closing, APrivateProfileListsNoClosedTabsButCanReopenThem) {
    Profile secret;
    secret.privateMode = true;
    app.profiles.modify([&](auto& all) { all.push_back(secret); });
    window->selectProfile(secret.id, false);
    auto tab = window->openTab(Url::parse("https://hidden.example/"), secret.id, false, nullptr, true);
    // A second page stays open, so closing the first is an ordinary close and not that of a last
    // tab.
    window->openTab(Url::parse("https://other.example/"), secret.id, false, nullptr, true);
    window->closeTab(*tab);
    // Only the listing is empty. The record does exist, and the reopening below takes it.
    EXPECT_TRUE(window->recentlyClosedTabs().empty());
    window->reopenLastClosedTab();
    EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(), "https://hidden.example/");
    // Nothing of it reaches the session file.
    EXPECT_FALSE(window->savedWindow()->workspaces.count(secret.id));
}

// An opener tab and a tab opened from it, both with loaded pages.
class OpenerReturn : public test::WindowTest {
protected:
    void SetUp() override {
        auto tabs = showPages(1);
        opener = tabs[0];
        finishLoading(*opener, "opener");
        child = window->openLink(*Url::parse("https://child.example/"), LinkDisposition::foregroundTab, first,
                                 opener.get());
        finishLoading(*child, "child");
        // The tests copy this trail into pendingOpenerReturn; without one they would check an
        // ordinary close. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(child->openerTrail);
    }
    std::shared_ptr<BrowserTab> opener, child;
};

TEST_F(OpenerReturn, GoingBackPastTheFirstPageReturnsToTheOpener) {
    // Another tab was selected more recently than the opener; the opener still comes first.
    auto middle = window->openTab(Url::parse("https://middle.example/"), first, false, nullptr, true);
    window->selectTab(*child);
    // The pending return is what turns the next closeTab into a return to the opener.
    child->pendingOpenerReturn = child->openerTrail;
    window->closeTab(*child);
    EXPECT_TRUE(child->isDisposed.get());
    EXPECT_EQ(window->selectedTab(), opener);
}

TEST_F(OpenerReturn, AnOpenerThatMovedOnComesBackInsideTheTab) {
    // The opener no longer shows the page the child came from, so selecting it wouldn't bring that
    // page back. The child stays open and goes there itself.
    opener->load(*Url::parse("https://elsewhere.example/"));
    finishLoading(*opener, "elsewhere");
    child->pendingOpenerReturn = child->openerTrail;
    window->closeTab(*child);
    EXPECT_FALSE(child->isDisposed.get());
    EXPECT_TRUE(window->tabStrip.closedTabs[first].empty());
    // The pending return is used up even though the tab stays.
    EXPECT_FALSE(child->pendingOpenerReturn);
    // The child's page now holds the opener's history and goes to its page.
    ASSERT_FALSE(pageOf(*child).wentTo.empty());
    EXPECT_EQ(pageOf(*child).wentTo.back()->address(), "https://example.com/0");
}

TEST_F(OpenerReturn, APopUpWindowClosesWithItsOnlyTab) {
    auto popup = coordinator.newWindow(first, Url::parse("https://popup.example/"), true);
    test::FakeNativeWindow popupNative;
    popup->setNativeWindow(&popupNative);
    auto tab = popup->selectedTab();
    finishLoading(*tab, "popup");
    // Gives the tab the trail that the next line copies, so it has to come first.
    popup->attachToOpener(*tab, *opener);
    tab->pendingOpenerReturn = tab->openerTrail;
    // Forgets the windows shown so far, so the comparison below sees only what the close brought
    // forward.
    coordinator.shown.clear();
    popup->closeTab(*tab);
    EXPECT_TRUE(tab->isDisposed.get());
    // A regular window would stay open with a start page in place of its last page; the pop-up
    // closes instead.
    EXPECT_EQ(popupNative.closes, 1);
    // The opener, in another window, is selected there and that window comes forward.
    EXPECT_EQ(window->selectedTab(), opener);
    EXPECT_EQ(coordinator.shown, std::vector<BrowserWindowState*>{window.get()});
    // The native window is declared after the pop-up and so destroyed before it. The pointer has
    // to be cleared while the object still exists.
    popup->setNativeWindow(nullptr);
}

TEST_F(Closing, APrivateProfilesClosedTabsGoWithTheProfileOrTheWindow) {
    Profile secret;
    secret.privateMode = true;
    app.profiles.modify([&](auto& all) { all.push_back(secret); });
    showPages(1);
    // The first round drops the records by removing the profile, the second by closing the window.
    // In between the same profile value is put back, so both rounds use one id.
    for (int i = 0; i < 2; ++i) {
        auto tab = window->openTab(Url::parse("https://hidden.example/"), secret.id, false, nullptr, false);
        window->openTab(Url::parse("https://other.example/"), secret.id, false, nullptr, false);
        window->closeTab(*tab);
        ASSERT_EQ(window->tabStrip.closedTabs[secret.id].size(), 1u);
        if (i == 0) {
            app.removePrivateProfile(secret.id);
            EXPECT_FALSE(window->tabStrip.closedTabs.count(secret.id));
            app.profiles.modify([&](auto& all) { all.push_back(secret); });
        } else {
            window->windowWillClose();
            // The whole map has to be empty, so even an empty list left under the profile's id
            // would fail.
            EXPECT_TRUE(window->tabStrip.closedTabs.empty());
        }
    }
}
