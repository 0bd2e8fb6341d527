/*
 * Drives tab preview pictures, the Control-Tab switcher and the hover cards through a test window,
 * and checks the pure layout and text helpers behind them. Page snapshots are not answered by
 * themselves: a capture leaves a request on the tab's page, and the test runs its callback to put
 * the picture into the cache or have it dropped. Time passes only as the tests advance the main
 * queue, so delays can be checked to the millisecond. The switcher tests build on the preview
 * fixture because revealing the overlay takes a snapshot too.
 */
#include <gtest/gtest.h>

#include "core/sidebar/HoverCardText.h"
#include "core/windows/TabHoverController.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sidebar/TrayContent.h"
#include "core/windows/TabSwitcher.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<const PageSnapshot> picture() {
    auto image = std::make_shared<PageSnapshot>();
    image->width = 360;
    image->height = 202;
    // Four bytes a pixel, so the buffer has to match width and height: 360 × 202 × 4 is 290,880
    // bytes.
    image->rgba.assign(360 * 202 * 4, 0x80);
    return image;
}

// Puts the cache and the page's snapshot requests side by side. A picture takes two steps here, a
// capture and then an answer, which lets a test change the tab in between.
class TabPreviewTest : public WindowTest {
protected:
    TabPreviewCache& cache() { return app.tabPreviews(); }
    // Tabs with loaded pages on screen.
    std::vector<std::shared_ptr<BrowserTab>> loadedTabs(int count) {
        auto tabs = showPages(count);
        for (auto& tab : tabs) {
            tab->webView();
            finishLoading(*tab);
        }
        return tabs;
    }
    // Answers the tab's last snapshot request.
    void answer(BrowserTab& tab, std::shared_ptr<const PageSnapshot> image = picture()) {
        // A failed ASSERT in this helper returns from the helper only; the calling test runs on
        // and fails at its own checks.
        auto& requests = pageOf(tab).snapshots;
        ASSERT_FALSE(requests.empty());
        // The callback is moved out before pop_back destroys the request that holds it. By the
        // time it runs the request is off the list, so a later check of the list sees only what is
        // still unanswered.
        auto done = std::move(requests.back().done);
        requests.pop_back();
        done(std::move(image));
    }
};

TEST_F(TabPreviewTest, TheSnapshotIsATopBandOfAtMostSixteenByNine) {
    struct Case {
        double width, height;
        SnapshotRect rect;
    };
    // The height limit is width × 9 / 16. At 1000 wide that is 562.5, so a 300 high page is taken
    // whole; at 800 wide it is 450, so a 900 high page is cut to its top half; 1600 × 900 meets
    // the limit exactly.
    const Case cases[] = {{1000, 300, {1000, 300}}, {800, 900, {800, 450}}, {1600, 900, {1600, 900}}};
    for (const auto& c : cases) EXPECT_EQ(previewSnapshotRect(c.width, c.height), c.rect) << c.width;
}

TEST_F(TabPreviewTest, OnlySettledPagesOnScreenAreCaptured) {
    auto tabs = loadedTabs(1);
    auto& tab = *tabs[0];
    auto& page = pageOf(tab);
    struct Case {
        const char* what;
        std::function<void()> set, reset;
    };
    // Each case breaks one condition on a tab that could otherwise be captured, and its reset has
    // to restore it fully. A condition left broken would make the later cases pass for the wrong
    // reason and the capture after the loop fail. The width goes back to 1000 because the
    // request's size is checked against it below.
    const Case cases[] = {
        {"loading", [&] { page.pageLoading = true; }, [&] { page.pageLoading = false; }},
        {"off screen", [&] { page.inWindow = false; }, [&] { page.inWindow = true; }},
        {"no size", [&] { page.width = 0; }, [&] { page.width = 1000; }},
        {"full screen", [&] { page.fullscreen = true; }, [&] { page.fullscreen = false; }},
        {"error", [&] { tab.navigationError = std::string("failed"); }, [&] { tab.navigationError = std::nullopt; }},
        {"no address", [&] { tab.url = std::nullopt; }, [&] { tab.url = Url::parse("https://example.com/0"); }},
    };
    for (const auto& c : cases) {
        c.set();
        cache().capture(tab);
        EXPECT_TRUE(page.snapshots.empty()) << c.what;
        EXPECT_TRUE(cache().pending.empty()) << c.what;
        c.reset();
    }
    // The second call comes while the first is still unanswered and must not add another request.
    // The 1000 wide page gives a band 562.5 high, and the picture is asked for at a width of 360.
    cache().capture(tab);
    cache().capture(tab);
    ASSERT_EQ(page.snapshots.size(), 1u);
    EXPECT_EQ(page.snapshots[0].width, 1000);
    EXPECT_EQ(page.snapshots[0].height, 562.5);
    EXPECT_EQ(page.snapshots[0].snapshotWidth, 360);
    answer(tab);
    EXPECT_TRUE(cache().image(tab));
    // A new navigation makes the picture stale without removing it.
    tab.currentNavigation.id = Uuid::make();
    // The lookup compares navigations, so the entry is still stored but no longer handed out.
    EXPECT_FALSE(cache().image(tab));
    EXPECT_EQ(cache().entries.get().size(), 1u);
}

// The navigation is checked when the answer arrives, not only when the capture starts. A dropped
// picture must still clear its pending mark.
TEST_F(TabPreviewTest, APictureOfAPageThatMovedOnIsDropped) {
    auto tabs = loadedTabs(2);
    cache().capture(*tabs[0]);
    tabs[0]->currentNavigation.id = Uuid::make();
    answer(*tabs[0]);
    EXPECT_TRUE(cache().entries.get().empty());
    EXPECT_TRUE(cache().pending.empty());
    // A tab that slept meanwhile stores nothing either.
    cache().capture(*tabs[1]);
    // Taken from the page before the web view is released, so that the answer can still arrive
    // late, after the tab has gone to sleep.
    auto done = std::move(pageOf(*tabs[1]).snapshots.back().done);
    tabs[1]->releaseWebView();
    done(picture());
    EXPECT_TRUE(cache().entries.get().empty());
}

// Thirteen pictures go in and the first one stored falls out. That leaves tabs[1] as the oldest,
// which is why it is the one stored again: it has to move from the front of the order to the back,
// without a second entry that would push out tabs[2].
TEST_F(TabPreviewTest, TheCacheKeepsTheTwelveStoredLast) {
    auto tabs = loadedTabs(13);
    for (auto& tab : tabs) {
        cache().capture(*tab);
        answer(*tab);
    }
    EXPECT_EQ(cache().order.size(), 12u);
    EXPECT_FALSE(cache().entries.get().count(tabs[0]->id));
    // Storing a tab again makes it the newest without evicting anything.
    cache().capture(*tabs[1]);
    answer(*tabs[1]);
    EXPECT_EQ(cache().order.back(), tabs[1]->id);
    EXPECT_EQ(cache().order.size(), 12u);
    // The pictures all belong to the first profile, so clearing the second one leaves the twelve
    // alone.
    cache().removeEntries(second);
    EXPECT_EQ(cache().order.size(), 12u);
    cache().removeEntries(first);
    EXPECT_TRUE(cache().order.empty());
}

TEST_F(TabPreviewTest, SelectingAnotherTabCapturesTheTabLeft) {
    auto tabs = loadedTabs(2);
    window->selectTab(*tabs[0]);
    window->selectTab(*tabs[1]);
    // Counts the requests from both selections together: coming to the tab and leaving it may add
    // up to one picture only.
    EXPECT_EQ(pageOf(*tabs[0]).snapshots.size(), 1u);
}

TEST_F(TabPreviewTest, AClosedTabOrWindowLeavesNoPicture) {
    auto tabs = loadedTabs(3);
    for (auto& tab : tabs) {
        cache().capture(*tab);
        answer(*tab);
    }
    ASSERT_EQ(cache().entries.get().size(), 3u);
    window->closeTab(*tabs[0]);
    EXPECT_FALSE(cache().entries.get().count(tabs[0]->id));
    window->windowWillClose();
    // The entries and their order are two containers that have to be emptied together; an id left
    // in the order would take up one of the twelve places.
    EXPECT_TRUE(cache().entries.get().empty());
    EXPECT_TRUE(cache().order.empty());
}

class TabSwitcherTest : public TabPreviewTest {
protected:
    TabSwitcher& switcher() { return window->tabSwitcher(); }
    // Returns what the switcher answers: true when it used the key, false when the key travels on
    // to the rest of the window.
    bool key(unsigned symbol, bool control = true, bool shift = false, bool other = false) {
        SwitcherKey k;
        k.key = symbol;
        k.control = control;
        k.shift = shift;
        k.other = other;
        return switcher().handle(k);
    }
    // Letting go of Control arrives as a change of modifiers rather than as a key. It commits the
    // highlighted tab, yet the event is never reported as used.
    void releaseControl() {
        SwitcherKey k;
        k.type = SwitcherKey::Type::modifiers;
        EXPECT_FALSE(switcher().handle(k));
    }
    std::optional<Uuid> highlighted() { return switcher().selectedID.get(); }
};

TEST_F(TabSwitcherTest, AQuickControlTabSwitchesWithoutTheOverlay) {
    auto tabs = loadedTabs(3);
    window->selectTab(*tabs[0]);
    EXPECT_TRUE(key(TabSwitcher::tabKey));
    EXPECT_EQ(highlighted(), tabs[1]->id);
    releaseControl();
    EXPECT_EQ(window->selectedTab().get(), tabs[1].get());
    // Goes well past the reveal delay, to show that a reveal still waiting when Control was
    // released does not open the overlay afterwards.
    env.mainQueue.advance(1s);
    EXPECT_FALSE(switcher().visible.get());
}

TEST_F(TabSwitcherTest, HoldingControlShowsTheOverlayAndWraps) {
    auto tabs = loadedTabs(3);
    window->selectTab(*tabs[0]);
    // Shift steps backwards, so from the first of three tabs the highlight wraps to the last.
    key(TabSwitcher::tabKey, true, true);
    EXPECT_EQ(highlighted(), tabs[2]->id);
    // 149 ms and then 1 ms pin the reveal to 150 ms after the first key.
    env.mainQueue.advance(149ms);
    EXPECT_FALSE(switcher().visible.get());
    env.mainQueue.advance(1ms);
    EXPECT_TRUE(switcher().visible.get());
    // The reveal takes a picture of the shown tab.
    EXPECT_EQ(pageOf(*tabs[0]).snapshots.size(), 1u);
    // Forward from the last tab wraps to index 0, and the next press goes to 1. The highlight now
    // differs from the selected tab, so the check after Escape can tell a cancel from a commit.
    key(TabSwitcher::tabKey);
    EXPECT_EQ(highlighted(), tabs[0]->id);
    key(TabSwitcher::tabKey);
    EXPECT_EQ(highlighted(), tabs[1]->id);
    // Escape cancels and is used; closed, it travels on.
    EXPECT_TRUE(key(TabSwitcher::escapeKey, false));
    EXPECT_FALSE(switcher().visible.get());
    EXPECT_EQ(window->selectedTab().get(), tabs[0].get());
    EXPECT_FALSE(key(TabSwitcher::escapeKey, false));
    // Other modifiers with Control are not the switcher's.
    EXPECT_FALSE(key(TabSwitcher::tabKey, true, false, true));
    EXPECT_FALSE(switcher().active);
}

TEST_F(TabSwitcherTest, ControlWClosesTheHighlightedTabOnlyWhileTheOverlayShows) {
    auto tabs = loadedTabs(3);
    window->selectTab(*tabs[0]);
    key(TabSwitcher::tabKey);
    // Before the reveal the key is not used, so the switcher closes nothing and the key travels
    // on.
    EXPECT_FALSE(key(TabSwitcher::wKey));
    env.mainQueue.advance(200ms);
    // The highlight stays in place, on the tab that took the closed one's place.
    EXPECT_TRUE(key(TabSwitcher::wKey));
    // The highlight keeps its index, not its tab. Closing index 1 of three leaves {0, 2} with tab
    // 2 at index 1; closing that leaves one tab, index 1 is past the end, and the highlight falls
    // back to index 0.
    EXPECT_EQ(switcher().ids, (std::vector<Uuid>{tabs[0]->id, tabs[2]->id}));
    EXPECT_EQ(highlighted(), tabs[2]->id);
    EXPECT_TRUE(key(TabSwitcher::wKey));
    EXPECT_EQ(highlighted(), tabs[0]->id);
    // Closing the last listed tab closes the switcher.
    EXPECT_TRUE(key(TabSwitcher::wKey));
    EXPECT_FALSE(switcher().active);
}

// The first key opens the switcher over the first profile's tabs. The ids it holds mean nothing in
// the other profile, so the next key has to end it instead of stepping through the old list.
TEST_F(TabSwitcherTest, SwitchingProfilesCancelsTheSwitcher) {
    auto tabs = loadedTabs(2);
    window->tabStrip.workspaces[second].tabs = {savedPage("https://other.test/")};
    window->restoreProfileTabs(second);
    key(TabSwitcher::tabKey);
    window->selectedProfileID = second;
    key(TabSwitcher::tabKey);
    EXPECT_FALSE(switcher().active);
}

TEST_F(TabSwitcherTest, TheOverlayShowsSixteenAroundTheHighlight) {
    struct Case {
        std::size_t count;
        std::optional<std::size_t> selected;
        std::size_t start;
    };
    // Sixteen cards show, seven of them before the highlight where there is room: 19 gives 19 − 7
    // = 12. Near the start it stops at 0, and near the end at count − 16, so 38 gives 24 rather
    // than 31. With no highlight it starts at 0.
    const Case cases[] = {{40, 19, 12}, {40, 1, 0}, {40, 38, 24}, {16, 15, 0}, {40, std::nullopt, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(switcherWindowStart(c.count, c.selected), c.start) << c.count << " " << c.selected.value_or(99);
}

TEST(TabSwitcherPanelTest, ThePanelFitsItsCardsToTheWindow) {
    struct Case {
        double width, height;
        std::size_t count;
        SwitcherPanel panel;
    };
    // Ten cards need 4 across and 3 down. The width grows by 148 a column plus 16, so 4 columns
    // give 608 and one gives 164; two would need 312, more than the 300 wide window, and get 268,
    // the window less 32. The last number gives way as the window gets lower, from 64 to 0.5 at a
    // height of 300, and stops at 0 instead of going negative.
    const Case cases[] = {
        {900, 700, 10, {4, 3, 608, 64}},
        {300, 500, 3, {2, 2, 268, 64}},
        {900, 300, 16, {4, 4, 608, 0.5}},
        {900, 250, 16, {4, 4, 608, 0}},
        {900, 700, 1, {1, 1, 164, 64}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(switcherPanel(c.width, c.height, c.count), c.panel) << c.width << "x" << c.height << " " << c.count;
}

TEST(TabSwitcherPanelTest, CardsNameTheHostAndPort) {
    EXPECT_EQ(tabAddressLabel(Url::parse("https://example.com:8443/a/b?q=1")), "example.com:8443");
    EXPECT_EQ(tabAddressLabel(Url::parse("https://example.com/path")), "example.com");
    EXPECT_EQ(tabAddressLabel(std::nullopt), "start page");
}

TEST(TabSwitcherPanelTest, ThePanelFadesInAndGrowsFromAlmostItsSizeUnlessMotionIsReduced) {
    struct Case {
        double shown;
        bool reduceMotion;
        SwitcherPresence presence;
    };
    // The scale runs from 0.98 to 1 along with the opacity, so half shown is 0.98 + 0.01 = 0.99.
    // Progress past the end, as in 1.2, is held at 1. With reduced motion the scale stays 1 and
    // only the opacity changes.
    const Case cases[] = {
        {0, false, {0, 0.98}}, {0.5, false, {0.5, 0.99}}, {1, false, {1, 1}},
        {1.2, false, {1, 1}},  {0, true, {0, 1}},         {0.5, true, {0.5, 1}},
    };
    for (const auto& c : cases) {
        auto presence = switcherPresence(c.shown, c.reduceMotion);
        EXPECT_DOUBLE_EQ(presence.opacity, c.presence.opacity) << c.shown << c.reduceMotion;
        EXPECT_DOUBLE_EQ(presence.scale, c.presence.scale) << c.shown << c.reduceMotion;
    }
    // A spring that settles without bouncing; a tenth of a second's ease with Reduce Motion.
    auto spring = switcherPresenceCurve(false);
    EXPECT_EQ(spring.kind, AnimationCurve::Kind::spring);
    EXPECT_DOUBLE_EQ(spring.response, 0.18);
    EXPECT_DOUBLE_EQ(spring.damping, 1);
    // Samples a second of the spring in steps of a hundredth. With a damping of 1 it must not pass
    // its target; the 1e-9 only allows for rounding.
    for (double t = 0; t < 1; t += 0.01) EXPECT_LE(spring.progress(t), 1 + 1e-9) << t;
    auto ease = switcherPresenceCurve(true);
    EXPECT_EQ(ease.kind, AnimationCurve::Kind::easeOut);
    EXPECT_TRUE(ease.finished(0.1));
    EXPECT_FALSE(ease.finished(0.05));
}

TEST(TabSwitcherPanelTest, CardsShowThePagesGroundAndTheirGroupsTint) {
    const RgbaColor window{0.9, 0.9, 0.9, 1}, page{0.1, 0.2, 0.3, 1}, tint{0.3, 0.3, 0.32, 1};
    EXPECT_EQ(switcherCardGround(page, window), page);
    EXPECT_EQ(switcherCardGround(std::nullopt, window), window);
    // With the flag off the badge takes the group's own colour and the tint is ignored; with it on
    // the tint wins whatever the group's colour. Only the tint's three colour parts are carried
    // over, as the last member of the result is a flag, not an alpha.
    for (std::int64_t color : {0, 2, 5, 6}) {
        EXPECT_EQ(switcherBadgeTint(color, false, tint), tabGroupColor(color)) << color;
        EXPECT_EQ(switcherBadgeTint(color, true, tint), (PaletteColor{0.3, 0.3, 0.32, false})) << color;
    }
}

TEST(HoverCardTextTest, TitlesLoseABareAddresssScheme) {
    struct Case {
        const char* title;
        const char* shown;
    };
    // The scheme is matched without regard to case, but only at the very start: a title with a
    // leading space keeps its scheme.
    const Case cases[] = {{"HTTPS://example.com/a", "example.com/a"},
                          {"http://example.com", "example.com"},
                          {" https://example.com", " https://example.com"},
                          {"news", "news"}};
    for (const auto& c : cases) EXPECT_EQ(withoutSchemePrefix(c.title), c.shown) << c.title;
    EXPECT_EQ(groupCountLine(1, false), "1 tabs");
    EXPECT_EQ(groupCountLine(3, true), "3 tabs · pinned group");
}

// A row that, like the real ones, takes its card along when it goes.
class FakeAnchor : public TabHoverAnchor {
public:
    explicit FakeAnchor(TabHoverController& controller) : controller_(controller) {}
    // The controller hands out a plain pointer to the row whose card is up, so a row has to
    // dismiss itself before it is gone. It calls through a reference, so the controller must
    // outlive its rows; here the rows are locals of the test and the controller belongs to the
    // fixture's window.
    ~FakeAnchor() override { controller_.dismiss(this); }
    bool isShowable() const override { return showable; }
    bool pointerInside() const override { return inside; }
    // Tests set these two directly. Changing them tells the controller nothing by itself: it has
    // to ask, or be told through a call such as scheduleHide.
    bool showable = true;
    bool inside = true;

private:
    TabHoverController& controller_;
};

class TabHoverTest : public WindowTest {
protected:
    TabHoverController& hover() { return window->tabHover; }
    // A target names either a tab or a group; the second member is the group's id and stays empty
    // for a tab.
    TabHoverController::Target tabTarget(const BrowserTab& tab) { return {tab.id, std::nullopt}; }
};

TEST_F(TabHoverTest, ACardComesAfterHalfASecondOnTheSameRow) {
    auto tabs = showPages(2);
    FakeAnchor a(hover()), b(hover());
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(300ms);
    // Moving to another row starts the wait again.
    hover().hoverBegan(b, tabTarget(*tabs[1]));
    // 600 ms have passed since the first row was entered but only 300 ms on the second, so no card
    // is due. The 200 ms that follow complete the half second for the second row.
    env.mainQueue.advance(300ms);
    EXPECT_FALSE(hover().shown.get());
    env.mainQueue.advance(200ms);
    ASSERT_TRUE(hover().shown.get());
    EXPECT_EQ(hover().shown.get()->tabID, tabs[1]->id);
    EXPECT_EQ(hover().shownAnchor(), &b);
}

TEST_F(TabHoverTest, TheCardStaysWhileThePointerIsOnTheRowOrTheCard) {
    auto tabs = showPages(1);
    FakeAnchor a(hover());
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(500ms);
    ASSERT_TRUE(hover().shown.get());
    // Into the card within the hide delay: it stays.
    a.inside = false;
    hover().scheduleHide(&a);
    // 100 ms is still inside the hide delay. Reaching the card in that time has to call off the
    // hide already scheduled, or the card would vanish under the pointer.
    env.mainQueue.advance(100ms);
    hover().cardHovered(true);
    env.mainQueue.advance(1s);
    EXPECT_TRUE(hover().shown.get());
    // A menu from the card holds it until the menu closes.
    hover().menuTracking(true);
    // The pointer is now on neither the row nor the card, so the menu alone holds the card. Once
    // the menu ends, the hide runs its usual delay.
    hover().cardHovered(false);
    env.mainQueue.advance(1s);
    EXPECT_TRUE(hover().shown.get());
    hover().menuTracking(false);
    env.mainQueue.advance(200ms);
    EXPECT_FALSE(hover().shown.get());
}

// The menu from the card takes the pointer and the keyboard: the card hears the pointer leave
// before the menu is up, and the window no longer counts as the key window while it is. Neither
// takes the card away from under its menu.
TEST_F(TabHoverTest, ACardStaysUnderItsMenuThoughTheMenusGrabTakesPointerAndKeyboard) {
    auto tabs = showPages(1);
    FakeAnchor a(hover());
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(500ms);
    ASSERT_TRUE(hover().shown.get());
    a.inside = false;
    hover().scheduleHide(&a);
    hover().cardHovered(true);
    // The click on the card's menu button: the menu's grab sends the card a leave first.
    hover().cardHovered(false);
    // No time passes between the leave and this call, so the hide started by the leave is still
    // waiting and has to be held off by the menu.
    hover().menuTracking(true);
    EXPECT_TRUE(hover().tracksMenu());
    native.key = false;
    env.mainQueue.advance(2s);
    EXPECT_TRUE(hover().shown.get());
    // The menu closes, the window is key again: with the pointer elsewhere the card goes.
    native.key = true;
    hover().menuTracking(false);
    env.mainQueue.advance(200ms);
    EXPECT_FALSE(hover().shown.get());
    // Without a menu, a window that is not the key one shows no card.
    a.inside = true;
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(500ms);
    ASSERT_TRUE(hover().shown.get());
    native.key = false;
    env.mainQueue.advance(80ms);
    EXPECT_FALSE(hover().shown.get());
    native.key = true;
}

TEST_F(TabHoverTest, NoCardWhileTheWindowIsBusyElsewhere) {
    auto tabs = showPages(1);
    FakeAnchor a(hover());
    struct Case {
        const char* what;
        std::function<void()> set, reset;
    };
    // Created before the table, since the renaming case captures it by reference, and used again
    // below as a group target.
    Uuid g = window->createGroup();
    const Case cases[] = {
        {"address bar", [&] { window->omnibar.visible = true; }, [&] { window->omnibar.visible = false; }},
        {"renaming", [&] { window->tabList.editingGroupID = g; },
         [&] { window->tabList.editingGroupID = std::nullopt; }},
        {"dragging", [&] { window->tabList.draggedTabID = tabs[0]->id; },
         [&] { window->tabList.draggedTabID = std::nullopt; }},
        {"row hidden", [&] { a.showable = false; }, [&] { a.showable = true; }},
    };
    for (const auto& c : cases) {
        // Shown first: the watch takes it down within a step.
        hover().hoverBegan(a, tabTarget(*tabs[0]));
        env.mainQueue.advance(500ms);
        ASSERT_TRUE(hover().shown.get()) << c.what;
        c.set();
        env.mainQueue.advance(80ms);
        EXPECT_FALSE(hover().shown.get()) << c.what;
        // And none comes while it lasts.
        hover().hoverBegan(a, {std::nullopt, g});
        env.mainQueue.advance(1s);
        EXPECT_FALSE(hover().shown.get()) << c.what;
        c.reset();
    }
    // A closed tab loses its card.
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(500ms);
    // The test's own shared pointer keeps the tab object alive, so the card has to go because the
    // tab left the window, not because the object was destroyed.
    window->closeTab(*tabs[0]);
    env.mainQueue.advance(80ms);
    EXPECT_FALSE(hover().shown.get());
}

TEST_F(TabHoverTest, APressedRowShowsNoCardUntilThePointerLeftIt) {
    auto tabs = showPages(2);
    FakeAnchor a(hover()), b(hover());
    // A press while the card waits: none comes.
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(300ms);
    hover().rowPressed(a);
    env.mainQueue.advance(1s);
    EXPECT_FALSE(hover().shown.get());
    // Nor on the next report from the row the pointer still rests on.
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(1s);
    EXPECT_FALSE(hover().shown.get());
    // Another row shows its own.
    hover().hoverBegan(b, tabTarget(*tabs[1]));
    env.mainQueue.advance(500ms);
    EXPECT_TRUE(hover().shown.get());
    // A press on the row whose card is up takes it away.
    hover().rowPressed(b);
    EXPECT_FALSE(hover().shown.get());
    // Once the pointer has left the pressed row and come back, its card comes again.
    a.inside = false;
    // The press is forgotten when the row reports the pointer leaving. Without this report the
    // next hover would count as the same stay on the pressed row, and no card would come.
    hover().scheduleHide(&a);
    a.inside = true;
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(500ms);
    ASSERT_TRUE(hover().shown.get());
    EXPECT_EQ(hover().shownAnchor(), &a);
}

TEST_F(TabHoverTest, ARowDismissesOnlyItsOwnCard) {
    auto tabs = showPages(2);
    FakeAnchor a(hover()), b(hover());
    hover().hoverBegan(a, tabTarget(*tabs[0]));
    env.mainQueue.advance(500ms);
    // Rows dismiss themselves when they are destroyed, so a call from a row that does not own the
    // card must change nothing; otherwise a row going away would take down the card of another.
    hover().dismiss(&b);
    hover().scheduleHide(&b);
    env.mainQueue.advance(1s);
    EXPECT_TRUE(hover().shown.get());
    hover().dismiss(&a);
    EXPECT_FALSE(hover().shown.get());
}

}  // namespace
}  // namespace mirl::test
