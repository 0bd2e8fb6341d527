/*
 * Plays scroll gestures into a PageSwipe and checks when a sideways swipe goes back, when the page
 * keeps its scrolls and how often the history is read. A gesture has a fixed order: a began event
 * opens it, the page's answer whether it scrolls sideways is passed in under the current token,
 * changed events add travel, and ended or cancelled closes it. Going back is decided at the end,
 * so travel past the commit distance can still be taken back. The last test drives
 * NavigationPullIntent alone with the same kind of retreat and advance.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/tabs/PageSwipe.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

class PageSwipeTest : public WindowTest {
protected:
    // Puts one entry behind the current page, so a back swipe has somewhere to go. No forward
    // entry is set here.
    PageSwipeTest() {
        tab = showPages(1)[0];
        auto& page = pageOf(*tab);
        page.list.back = {std::make_shared<FakeWebPage::Entry>("https://example.com/before")};
        page.list.current = std::make_shared<FakeWebPage::Entry>("https://example.com/0");
    }
    // A whole gesture: began, the sideways (and vertical) steps, then ended; the page answers
    // whether it scrolls sideways where the gesture starts.
    bool swipe(const std::vector<std::pair<double, double>>& steps, bool pageScrolls = false,
               PageScroll::Phase end = PageScroll::Phase::ended) {
        PageScroll event;
        event.phase = PageScroll::Phase::began;
        swiper.handleScroll(*tab, event);
        // The token is read after the began event, because it has to name the gesture just opened:
        // an answer under another token is ignored.
        swiper.applyScrollTest(pageScrolls, swiper.token());
        bool used = false;
        for (auto [dx, dy] : steps) {
            event.phase = PageScroll::Phase::changed;
            event.dx = dx;
            event.dy = dy;
            // handleScroll stands left of the ||. The other way round, the first captured step
            // would short-circuit the rest and they would never reach the swiper.
            used = swiper.handleScroll(*tab, event) || used;
        }
        event.phase = end;
        // The closing event carries no travel, so the sum of the steps is the whole distance.
        event.dx = event.dy = 0;
        swiper.handleScroll(*tab, event);
        return used;
    }
    // Counts from the creation of the page, so callers compare it with a value taken before the
    // swipe.
    std::size_t wentBack() { return pageOf(*tab).wentTo.size(); }

    std::shared_ptr<BrowserTab> tab;
    PageSwipe swiper;
};

TEST_F(PageSwipeTest, EnoughSidewaysTravelGoesBack) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> steps;
        bool pageScrolls;
        PageScroll::Phase end;
        std::size_t navigations;
    };
    // A travel of 57.12 commits and 57 doesn't; 57.12 is 0.42 of the 136 that progress() is
    // measured against. Moving 13 vertically first gives the gesture to the page, so the 70
    // sideways after it count for nothing. In the pulled-back cases 40 + 30 - 11 leaves 59, still
    // far enough, but the retreat of 11 cancels; a further 18 arms the swipe again.
    const Case cases[] = {
        {"past the commit distance", {{20, 0}, {20, 0}, {17.12, 0}}, false, PageScroll::Phase::ended, 1},
        {"just short of it", {{20, 0}, {20, 0}, {17, 0}}, false, PageScroll::Phase::ended, 0},
        {"over content that scrolls sideways", {{30, 0}, {40, 0}}, true, PageScroll::Phase::ended, 0},
        {"vertical first", {{0, 13}, {70, 0}}, false, PageScroll::Phase::ended, 0},
        {"cancelled", {{30, 0}, {40, 0}}, false, PageScroll::Phase::cancelled, 0},
        {"nothing forward", {{-30, 0}, {-40, 0}}, false, PageScroll::Phase::ended, 0},
        {"pulled back against the swipe", {{40, 0}, {30, 0}, {-11, 0}}, false, PageScroll::Phase::ended, 0},
        {"pulled back, then on again", {{40, 0}, {30, 0}, {-11, 0}, {18, 0}}, false, PageScroll::Phase::ended, 1},
    };
    for (const auto& c : cases) {
        const auto before = wentBack();
        swipe(c.steps, c.pageScrolls, c.end);
        EXPECT_EQ(wentBack() - before, c.navigations) << c.name;
        // An ended gesture leaves nothing active, which lets the next case start afresh on the
        // same swiper.
        EXPECT_FALSE(swiper.active()) << c.name;
    }
}

TEST_F(PageSwipeTest, ASwipeReadsTheHistoryOnceWhateverItsLength) {
    auto readsOf = [&](std::size_t steps) {
        const auto before = pageOf(*tab).listReads;
        swipe(std::vector<std::pair<double, double>>(steps, {1, 0}));
        return pageOf(*tab).listReads - before;
    };
    // Steps of 1 make travels of 2 and 40, both short of committing, so the two swipes differ in
    // length alone.
    const auto shortSwipe = readsOf(2);
    // Without this the comparison below would also hold if the history weren't read at all.
    EXPECT_GT(shortSwipe, 0u);
    EXPECT_EQ(readsOf(40), shortSwipe);
}

TEST_F(PageSwipeTest, ASwipeKeepsItsEventsFromThePageOnceCaptured) {
    PageScroll event;
    event.phase = PageScroll::Phase::began;
    swiper.handleScroll(*tab, event);
    swiper.applyScrollTest(false, swiper.token());
    event.phase = PageScroll::Phase::changed;
    event.dx = 10;
    EXPECT_FALSE(swiper.handleScroll(*tab, event));  // undecided: the page scrolls
    EXPECT_TRUE(swiper.handleScroll(*tab, event));
    EXPECT_TRUE(swiper.backward());
    // Progress includes the first 10, which still went to the page: two steps of 10 give 20 / 136.
    EXPECT_NEAR(swiper.progress(), 20.0 / 136, 1e-9);
    // A late answer of an earlier gesture changes nothing.
    const Uuid stale = Uuid::make();
    // If this answer were taken, its `true` would give the gesture to the page and the next step
    // would return false.
    swiper.applyScrollTest(true, stale);
    EXPECT_TRUE(swiper.handleScroll(*tab, event));

    // Modifier keys hand the scroll back to the page and end the swipe.
    event.modified = true;
    EXPECT_FALSE(swiper.handleScroll(*tab, event));
    EXPECT_FALSE(swiper.active());
}

TEST_F(PageSwipeTest, APageHoldingThePointerOrFullScreenKeepsItsScrolls) {
    auto& page = pageOf(*tab);
    struct Case {
        const char* name;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"pointer captured", [&](bool on) { tab->pointerCapturePosition.captured = on; }},
        {"element full screen", [&](bool on) { page.fullscreen = on; }},
    };
    for (const auto& c : cases) {
        c.set(true);
        const auto before = wentBack();
        EXPECT_FALSE(swipe({{20, 0}, {20, 0}, {30, 0}})) << c.name;
        EXPECT_EQ(wentBack(), before) << c.name;
        EXPECT_FALSE(swiper.active()) << c.name;
        c.set(false);
        // The same swipe of 70 works as soon as the condition is lifted, so the refusal came from
        // the condition and doesn't outlast it.
        swipe({{20, 0}, {20, 0}, {30, 0}});
        EXPECT_EQ(wentBack(), before + 1) << c.name;
    }
}

TEST(NavigationPullIntent, RetreatCancelsAndAdvanceRearms) {
    NavigationPullIntent intent;
    // Retreat adds up: 9 back is tolerated, 10 cancels. After that an advance of 17 isn't enough
    // and 18 lifts the cancellation, so small jitter around one point doesn't flip the state back
    // and forth.
    intent.update(true, 5);
    intent.update(true, -9);
    EXPECT_FALSE(intent.cancelled);
    intent.update(true, -1);
    EXPECT_TRUE(intent.cancelled);
    intent.update(true, 17);
    EXPECT_TRUE(intent.cancelled);
    intent.update(true, 1);
    EXPECT_FALSE(intent.cancelled);
    // Reversing through zero cancels.
    intent.update(false, -30);
    EXPECT_TRUE(intent.cancelled);
}

}  // namespace
}  // namespace mirl::test
