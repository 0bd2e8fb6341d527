/*
 * Tests the back and forward history picker from its selection up to the swipe that opens it. A
 * presenter owns a selection, which in turn has the bubble's motion, and it draws through a
 * surface; the fake surface here writes each request to a log that the tests read.
 * HistoryPickerTest builds presenters by hand, while SwipePickerTest lets PageSwipe build them
 * from scroll events. Advancing the clock moves animation poses, and advancing the main queue runs
 * delayed work such as settling, growing and tearing down.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/tabs/NavigationBubbleLayout.h"
#include "core/tabs/NavigationHistoryPresenter.h"
#include "core/tabs/PageSwipe.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

// Records what the presenter asks of the screen.
struct FakeSurface final : HistoryPickerSurface {
    // Kept apart from the surface and shared, because the presenter owns the surface: a test can
    // still read the log once both are gone.
    struct Log {
        std::optional<PickerRect> preview;
        std::optional<PickerRect> panel;
        // Empty until closing() is called; after that the value tells whether the focus was to be
        // given back.
        std::optional<bool> closedRestoringFocus;
        bool tornDown = false;
    };
    explicit FakeSurface(std::shared_ptr<Log> log, std::optional<PickerRect> visible = std::nullopt)
        : log(std::move(log)), visible(visible) {}
    bool showPreview(const PickerRect& frame) override {
        log->preview = frame;
        return true;
    }
    void moveBubble(const PickerRect& frame) override { log->preview = frame; }
    std::optional<PickerRect> bubbleFrame() const override { return log->preview; }
    bool showPanel(const PickerRect& frame) override {
        log->panel = frame;
        return true;
    }
    // Turns false as soon as closing starts, which is before tearDown() comes.
    bool panelVisible() const override { return log->panel.has_value() && !log->closedRestoringFocus; }
    std::optional<PickerRect> visibleFrame() const override { return visible; }
    void closing(bool restoringFocus) override { log->closedRestoringFocus = restoringFocus; }
    void tearDown() override { log->tornDown = true; }

    std::shared_ptr<Log> log;
    // An empty value stands for an unknown screen; the panel is then bounded by its anchor.
    std::optional<PickerRect> visible;
};

class HistoryPickerTest : public WindowTest {
protected:
    HistoryPickerTest() {
        tabs = showPages(2);
        tab = tabs[0];
        auto& page = pageOf(*tab);
        // The picker lists these in the order they are pushed, so index 0 is back1 and index 2 is
        // back3.
        for (int i = 1; i <= 7; ++i)
            page.list.back.push_back(
                std::make_shared<FakeWebPage::Entry>("https://example.com/back" + std::to_string(i)));
        page.list.current = std::make_shared<FakeWebPage::Entry>("https://example.com/0");
    }

    // Each call puts a new log in `log`, so the log of an earlier picker is out of reach
    // afterwards. An empty `entries` means the tab's own back list; a picker that really has no
    // entries must be made directly.
    std::shared_ptr<NavigationHistoryPresenter> picker(bool preview = false,
                                                       std::vector<HistoryItemRef> entries = {},
                                                       std::optional<PickerRect> visible = std::nullopt) {
        if (entries.empty()) entries = tab->historyItems(true);
        NavigationHistoryPresenter::Services services{
            env.mainQueue, env.clock, &env.desktop,
            [this](HapticPattern pattern) { haptics.push_back(pattern); }};
        auto presenter = NavigationHistoryPresenter::make(*tab, entries, true, preview, services);
        log = std::make_shared<FakeSurface::Log>();
        presenter->setSurface(std::make_unique<FakeSurface>(log, visible));
        return presenter;
    }

    std::vector<std::shared_ptr<BrowserTab>> tabs;
    std::shared_ptr<BrowserTab> tab;
    std::vector<HapticPattern> haptics;
    std::shared_ptr<FakeSurface::Log> log;
};

// ---- selection ----

TEST_F(HistoryPickerTest, StepsStopAtTheEndsWithoutFeedback) {
    auto presenter = picker();
    auto& selection = presenter->selection();
    selection.step(-1);
    EXPECT_EQ(selection.index.get(), 0);
    EXPECT_TRUE(haptics.empty());
    // Six of the ten steps move, from index 0 to 6, and each gives feedback; the other four hit
    // the end and stay silent.
    for (int i = 0; i < 10; ++i) selection.step(1);
    EXPECT_EQ(selection.index.get(), 6);
    EXPECT_EQ(haptics.size(), 6u);
    EXPECT_EQ(haptics.back(), HapticPattern::alignment);
    EXPECT_EQ(selection.accessibilityValue(), "7 of 7");
    selection.step(-4);
    EXPECT_EQ(selection.accessibilityValue(), "3 of 7");
    EXPECT_EQ(selection.positionLabel(), "3 / 7");
    EXPECT_EQ(selection.accessibilityLabel(), "back to https://example.com/back3");
}

TEST_F(HistoryPickerTest, ScrollingMovesTheWheelByEntriesOf72Points) {
    struct Case {
        const char* name;
        std::vector<double> deltas;
        int index;
        double pull;
        double drawn;
    };
    // The drawn shift for a pull of 0.3. With t = 0.08 / 0.28, about 0.286, it comes to about 0.07
    // of an entry. The same curve at t = 1 gives 0.5, so the drawing meets the next entry halfway
    // without a jump.
    const double eased = 0.5 * std::pow(0.08 / 0.28, 2) * (2 - 0.08 / 0.28);
    // One entry is 72 points and a negative delta moves down the list. For -36 the index already
    // rounds to 1, and the pull of -0.5 draws the wheel at 1 - 0.5 = 0.5. Travel beyond either end
    // is dropped and leaves no pull behind.
    const Case cases[] = {
        {"half an entry down rounds away from zero", {-36}, 1, -0.5, 0.5},
        {"half an entry up from the first changes nothing", {36}, 0, 0, 0},
        {"past the first entry", {100, 100}, 0, 0, 0},
        {"past the last entry", {-1000}, 6, 0, 6},
        {"a pull of 0.2 rests on the entry", {-72 * 0.2}, 0, 0.2, 0},
        {"a pull of 0.3 eases beyond it", {-72 * 0.3}, 0, 0.3, eased},
    };
    for (const auto& c : cases) {
        auto presenter = picker();
        auto& selection = presenter->selection();
        for (double delta : c.deltas) selection.scroll(delta, false);
        EXPECT_EQ(selection.index.get(), c.index) << c.name;
        EXPECT_NEAR(selection.pull.get(), c.pull, 1e-9) << c.name;
        EXPECT_NEAR(selection.displayPosition(), c.drawn, 1e-9) << c.name;
    }
    auto presenter = picker();
    auto& selection = presenter->selection();
    selection.scroll(-100, false);
    const int index = selection.index.get();
    // The 100 points before made 1.39 entries: index 1 with a pull of 0.39. Ending the gesture
    // clears the pull, keeps the index and reports no movement.
    EXPECT_FALSE(selection.scroll(0, true));
    EXPECT_EQ(selection.index.get(), index);
    EXPECT_EQ(selection.pull.get(), 0);
    // A delta that is not a number is refused, or it would spoil the position for good.
    EXPECT_FALSE(selection.scroll(NAN, false));
}

TEST_F(HistoryPickerTest, HapticsFollowThePreferenceAndTheActiveApplication) {
    struct Case {
        const char* name;
        std::optional<bool> preference;
        bool active;
        std::size_t feedback;
    };
    const Case cases[] = {
        {"unset counts as on", std::nullopt, true, 2},
        {"switched off", false, true, 0},
        {"switched on", true, true, 2},
        {"application in the background", std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        setPreferences([&](BrowserPreferences& preferences) { preferences.haptics = c.preference; });
        env.desktop.applicationActive = c.active;
        haptics.clear();
        auto presenter = picker(true);
        // The step gives one feedback and the first announcement the second; the repeated
        // announcement adds none, which makes the 2 in the table.
        presenter->selection().step(1);
        presenter->selection().announceAppearance();
        presenter->selection().announceAppearance();
        EXPECT_EQ(haptics.size(), c.feedback) << c.name;
        if (c.feedback) {
            EXPECT_EQ(haptics.back(), HapticPattern::levelChange) << c.name;
        }
    }
}

TEST_F(HistoryPickerTest, WithoutEntriesKeysChangeNothingButReturnAndEscapeClose) {
    for (bool chooses : {true, false}) {
        // The empty haptics callback at the end is allowed too; the presenter must not depend on
        // it.
        auto presenter = NavigationHistoryPresenter::make(*tab, {}, true, false,
                                                          {env.mainQueue, env.clock, &env.desktop, {}});
        auto& selection = presenter->selection();
        selection.step(1);
        EXPECT_EQ(selection.index.get(), 0);
        EXPECT_EQ(selection.selectedEntry(), nullptr);
        // Both are callables that the presenter puts into the selection. Choosing without an entry
        // closes the picker just as dismissing does and navigates nowhere.
        if (chooses)
            selection.choose();
        else
            selection.dismiss();
        EXPECT_TRUE(presenter->closed());
        EXPECT_TRUE(pageOf(*tab).wentTo.empty());
    }
}

// ---- bubble motion and layout ----

TEST_F(HistoryPickerTest, NudgesLeanTheBubbleAtMostEightPoints) {
    auto presenter = picker();
    auto& motion = presenter->selection().motion();
    // The sum of the nudges is capped, here from 500 to 160. The drift is then 8 * tanh(160 / 65),
    // about 7.88, so it nears 8 points but does not get there.
    motion.nudge(500);
    EXPECT_EQ(motion.horizontal, 160);
    EXPECT_NEAR(motion.drift.get(), std::tanh(160.0 / 65) * 8, 1e-9);
    EXPECT_LT(motion.drift.get(), 8);
    // The drift holds its target at once, while the pose moves towards it over time; two seconds
    // let it arrive.
    env.clock.advance(2s);
    EXPECT_NEAR(motion.pose().offsetX, std::tanh(160.0 / 65) * 8, 1e-6);
    // An invalid nudge leaves the sum as it was.
    motion.nudge(NAN);
    EXPECT_EQ(motion.horizontal, 160);

    env.desktop.reduceMotion = true;
    auto still = picker();
    still->selection().motion().nudge(40);
    // Under reduced motion a nudge is not even added up, so nothing can show later.
    EXPECT_EQ(still->selection().motion().horizontal, 0);
    EXPECT_EQ(still->selection().motion().drift.get(), 0);
}

TEST_F(HistoryPickerTest, TheBubbleFadesInFasterUnderReducedMotionAndNeverBlurs) {
    for (bool reduce : {false, true}) {
        env.desktop.reduceMotion = reduce;
        auto presenter = picker(true);
        auto& motion = presenter->selection().motion();
        EXPECT_FALSE(motion.expanded.get());
        EXPECT_EQ(motion.pose().opacity, 0);
        // Normal motion starts blurred and slightly shrunk; reduced motion starts sharp and at
        // full size, leaving only the opacity to change.
        EXPECT_EQ(motion.pose().blur, reduce ? 0 : 4);
        EXPECT_EQ(motion.pose().scale, reduce ? 1 : 0.97);
        motion.appear();
        env.clock.advance(140ms);
        // At 140 ms the reduced fade must be done and the normal one must not, hence the
        // comparison with `reduce`. At 220 ms both have finished.
        EXPECT_EQ(motion.pose().opacity == 1, reduce) << reduce;
        env.clock.advance(80ms);
        EXPECT_EQ(motion.pose().opacity, 1);
        EXPECT_EQ(motion.pose().scale, 1);
        EXPECT_FALSE(motion.animating());
    }
}

TEST_F(HistoryPickerTest, ExpandingRunsOnceAndAnnouncesTheAppearance) {
    auto presenter = picker(true);
    auto& motion = presenter->selection().motion();
    motion.expand();
    motion.expand();
    EXPECT_TRUE(motion.expanded.get());
    // Two calls to expand() leave a single feedback, so the second one did nothing.
    EXPECT_EQ(haptics, std::vector<HapticPattern>{HapticPattern::levelChange});
    env.clock.advance(1s);
    EXPECT_NEAR(motion.pose().expansion, 1, 1e-9);
    // A dismissed bubble stays as it is.
    auto closing = picker(true);
    // Closing comes first on purpose: after it, expanding, appearing and nudging must leave the
    // motion untouched.
    closing->close(false);
    closing->selection().motion().expand();
    closing->selection().motion().appear();
    closing->selection().motion().nudge(30);
    EXPECT_FALSE(closing->selection().motion().expanded.get());
    EXPECT_FALSE(closing->selection().motion().visible.get());
    EXPECT_EQ(closing->selection().motion().drift.get(), 0);
}

TEST(NavigationBubbleLayout, GrowsFromTheRoundButton) {
    // The second argument is the growth from 0 to 1. The width never falls below the 56 of the
    // round button, even where only 20 is available.
    EXPECT_EQ(NavigationBubbleLayout::visibleWidth(276, 0), 56);
    EXPECT_EQ(NavigationBubbleLayout::visibleWidth(276, 1), 276);
    EXPECT_EQ(NavigationBubbleLayout::visibleWidth(20, 1), 56);
    EXPECT_EQ(NavigationBubbleLayout::contentOffset(276, 0, true), 0);
    // At the start 276 - 56 = 220 points are still hidden, and in this direction the content is
    // shifted by that much; fully grown, the shift is 0.
    EXPECT_EQ(NavigationBubbleLayout::contentOffset(276, 0, false), 220);
    EXPECT_EQ(NavigationBubbleLayout::contentOffset(276, 1, false), 0);
}

TEST(NavigationBubbleLayout, HighlightsOnlyWhileTheWheelRestsOnAnEntry) {
    struct Case {
        bool selected;
        bool reduceMotion;
        std::optional<double> position;
        bool on;
    };
    // Without a position, or with reduced motion, being selected is enough. Otherwise the wheel
    // must be very close to a whole entry: 0.024 away still counts, 0.03 does not.
    const Case cases[] = {
        {false, false, 1.0, false}, {true, false, std::nullopt, true}, {true, true, 1.4, true},
        {true, false, 2.0, true},   {true, false, 2.024, true},        {true, false, 1.97, false},
        {true, false, 1.5, false},
    };
    for (const auto& c : cases) {
        const auto highlight = NavigationBubbleLayout::highlight(c.selected, c.reduceMotion, c.position);
        EXPECT_EQ(highlight.on, c.on) << c.position.value_or(-1);
        EXPECT_EQ(highlight.opacity, c.on ? 1 : 0);
    }
}

TEST(NavigationBubbleLayout, TheWheelShowsTheEntryAndItsNeighbours) {
    // At either end there is only one neighbour, so two entries come back where the middle of the
    // list gives three.
    auto first = NavigationBubbleLayout::wheel(5, 0, true);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].index, 0);
    EXPECT_EQ(first[0].label, "1 / 5");
    EXPECT_EQ(first[0].angleDegrees, 0);
    EXPECT_EQ(first[0].opacity, 1);
    EXPECT_EQ(first[1].opacity, 0);
    // Neighbours sit 14 degrees apart on a circle of radius 300, which puts the next entry about
    // 72.6 points down and 8.9 to the side.
    EXPECT_NEAR(first[1].y, std::sin(14 * M_PI / 180) * 300, 1e-9);
    EXPECT_NEAR(first[1].x, -(1 - std::cos(14 * M_PI / 180)) * 300, 1e-9);
    EXPECT_EQ(NavigationBubbleLayout::wheel(5, 4, false).size(), 2u);

    // Halfway between two entries the list starts at entry 1. Entry 2 is half a step away, so it
    // is turned by 14 / 2 = 7 degrees at half opacity. The sideways shift is positive here, the
    // mirror image of the other direction.
    auto between = NavigationBubbleLayout::wheel(5, 1.5, false);
    ASSERT_EQ(between.size(), 3u);
    EXPECT_EQ(between[0].index, 1);
    EXPECT_NEAR(between[1].opacity, 0.5, 1e-9);
    EXPECT_NEAR(between[1].angleDegrees, -7, 1e-9);
    EXPECT_NEAR(between[1].x, (1 - std::cos(7 * M_PI / 180)) * 300, 1e-9);
    EXPECT_TRUE(NavigationBubbleLayout::wheel(0, 0, true).empty());
}

TEST(NavigationBubbleLayout, NamesADestinationWithoutTitleOrHost) {
    // A bare history item, so that rows can hold an address without a host or without a title.
    struct Entry final : HistoryItem {
        Entry(std::string a, std::string t) : a(std::move(a)), t(std::move(t)) {}
        std::string address() const override { return a; }
        std::string title() const override { return t; }
        std::string a, t;
    };
    struct Case {
        HistoryItemRef entry;
        bool backward;
        const char* title;
        const char* subtitle;
    };
    // The title falls back to the host and then to a plain word; the subtitle falls back from the
    // host to the direction. A null entry takes the last fallback for both.
    const Case cases[] = {
        {std::make_shared<Entry>("https://example.com/a", "A page"), true, "A page", "example.com"},
        {std::make_shared<Entry>("https://example.com/a", ""), true, "example.com", "example.com"},
        {std::make_shared<Entry>("about:blank", ""), true, "page", "back"},
        {nullptr, false, "page", "forward"},
    };
    for (const auto& c : cases) {
        const auto texts = NavigationBubbleLayout::destinationTexts(c.entry, c.backward);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.subtitle, c.subtitle);
    }
}

// ---- presenter ----

TEST(HistoryPanelFrame, KeepsThePanelBesideItsAnchorAndOnScreen) {
    const PickerRect screen{0, 0, 1000, 800};
    struct Case {
        const char* name;
        PickerRect anchor;
        bool anchored;
        PickerRect expected;
    };
    // The panel is 300 by 80, keeps 8 points from the screen's edge and 6 from the anchor view.
    // Below the view gives 100 + 40 + 6 = 146. For the view at 700 the panel would end at 826,
    // past 800, so it goes above: 700 - 6 - 80 = 614. With no room on either side it ends up at
    // 800 - 8 - 80 = 712.
    const Case cases[] = {
        {"centred on the bubble", {100, 300, 200, 80}, true, {50, 300, 300, 80}},
        {"below the anchor view", {400, 100, 200, 40}, false, {350, 146, 300, 80}},
        {"above when below does not fit", {400, 700, 200, 40}, false, {350, 614, 300, 80}},
        {"pushed inside when neither fits", {0, 0, 1000, 800}, false, {350, 712, 300, 80}},
        {"kept off the left edge", {0, 300, 40, 80}, true, {8, 300, 300, 80}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(historyPanelFrame(c.anchor, c.anchored, 300, 80, screen), c.expected) << c.name;
}

TEST_F(HistoryPickerTest, APanelTakesTheBubblesSizeOr300By80) {
    auto fresh = picker(false, {}, PickerRect{0, 0, 1200, 900});
    fresh->show(PickerRect{400, 400, 100, 100});
    ASSERT_TRUE(log->panel);
    EXPECT_EQ(log->panel->width, 300);
    EXPECT_EQ(log->panel->height, 80);
    // Centred on the anchor's height: 400 + (100 - 80) / 2 = 410.
    EXPECT_EQ(log->panel->y, 410);

    auto promoted = picker(true, {}, PickerRect{0, 0, 1200, 900});
    promoted->showPreview({6, 300, 250, 80});
    EXPECT_FALSE(promoted->selection().browsing.get());
    promoted->show(PickerRect{6, 300, 250, 80});
    // The width of 250 is carried over from the bubble, but x moves from 6 to 8 to keep the
    // panel's distance from the edge.
    EXPECT_EQ(*log->panel, (PickerRect{8, 300, 250, 80}));
    EXPECT_TRUE(promoted->selection().browsing.get());
    EXPECT_TRUE(promoted->selection().motion().expanded.get());
    // Without a known screen the anchor bounds the panel.
    auto unbounded = picker(false);
    unbounded->show(PickerRect{0, 0, 400, 200});
    // Centred in the anchor: (400 - 300) / 2 = 50 and (200 - 80) / 2 = 60.
    EXPECT_EQ(*log->panel, (PickerRect{50, 60, 300, 80}));
}

TEST_F(HistoryPickerTest, GesturesMoveTheSelectionAndMomentumDoesNot) {
    auto presenter = picker();
    presenter->show(std::nullopt);
    // 80 points are 1.11 entries, so the index becomes 1 and a small pull remains.
    EXPECT_EQ(presenter->handleScroll(0, -80), std::optional<bool>(true));
    EXPECT_EQ(presenter->selection().index.get(), 1);
    // The first flag marks momentum. These 200 points would be almost three more entries, but the
    // index has to stay.
    presenter->handleWheel({NavigationHistoryPresenter::Wheel::Phase::changed, true, true, 0, -200});
    EXPECT_EQ(presenter->selection().index.get(), 1);
    // A line-based wheel counts four points a line.
    presenter->handleWheel({NavigationHistoryPresenter::Wheel::Phase::changed, false, false, 0, -18});
    EXPECT_EQ(presenter->selection().index.get(), 2);
    presenter->handleWheel({NavigationHistoryPresenter::Wheel::Phase::ended, false, true, 0, 0});
    EXPECT_EQ(presenter->selection().pull.get(), 0);
    presenter->choose();
    ASSERT_EQ(pageOf(*tab).wentTo.size(), 1u);
    EXPECT_EQ(pageOf(*tab).wentTo[0]->address(), "https://example.com/back3");
    EXPECT_EQ(log->closedRestoringFocus, std::optional<bool>(true));
    // The picker is closed by now, so a second choice must not navigate again; scrolling likewise
    // reports that there is no picker left to take it.
    presenter->choose();
    EXPECT_EQ(pageOf(*tab).wentTo.size(), 1u);
    EXPECT_EQ(presenter->handleScroll(0, -80), std::nullopt);
}

TEST_F(HistoryPickerTest, AWheelWithoutPhasesSettlesOnceItRests) {
    auto presenter = picker();
    presenter->show(std::nullopt);
    // Five lines at four points each make 20 points, a pull of 0.28. With no phase to tell when
    // the gesture ends, a delay on the main queue has to settle it.
    const NavigationHistoryPresenter::Wheel step{NavigationHistoryPresenter::Wheel::Phase::none, false, false,
                                                 0, -5};
    presenter->handleWheel(step);
    EXPECT_NE(presenter->selection().pull.get(), 0);
    env.mainQueue.advance(100ms);
    presenter->handleWheel(step);
    env.mainQueue.advance(100ms);
    // 200 ms have passed since the first step but only 100 since the second, so each step restarts
    // the wait. It runs out between 100 and 120 ms after the last one.
    EXPECT_NE(presenter->selection().pull.get(), 0);
    env.mainQueue.advance(20ms);
    EXPECT_EQ(presenter->selection().pull.get(), 0);
}

TEST_F(HistoryPickerTest, SidewaysTravelBackDismissesAndVerticalTravelDrainsIt) {
    auto presenter = picker();
    presenter->show(std::nullopt);
    // Builds up 80 points of sideways travel, not yet enough to dismiss.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(presenter->handleScroll(-20, 0));
    // Scrolling up and down drains what had built up.
    presenter->handleScroll(0, 30);
    presenter->handleScroll(0, -30);
    // Had the vertical travel drained nothing, these two would bring the sum to 120 and close the
    // picker.
    EXPECT_TRUE(presenter->handleScroll(-20, 0));
    EXPECT_TRUE(presenter->handleScroll(-20, 0));
    EXPECT_FALSE(presenter->handleScroll(-40, 0).has_value());
    EXPECT_TRUE(presenter->closed());
    EXPECT_EQ(log->closedRestoringFocus, std::optional<bool>(true));

    NavigationPickerDismissIntent forward;
    // For forward history the dismissing direction is positive. 95 points are not enough, the
    // diagonal step takes some away and the infinite one is ignored, so the last 20 points tip it
    // with a sum of at most 115.
    EXPECT_FALSE(forward.update(false, 95, 0));
    EXPECT_FALSE(forward.update(false, 10, 10));  // diagonal: drains
    EXPECT_FALSE(forward.update(false, INFINITY, 0));
    EXPECT_TRUE(forward.update(false, 20, 0));
}

TEST_F(HistoryPickerTest, ClosesOnceAndGoesAwayAfterTheFade) {
    auto presenter = picker();
    presenter->show(std::nullopt);
    int closes = 0;
    presenter->onClose = [&] { ++closes; };
    presenter->close(false);
    // Ignored as a whole: no second onClose, and the focus answer stays that of the first call.
    presenter->close(true);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(log->closedRestoringFocus, std::optional<bool>(false));
    EXPECT_FALSE(presenter->selection().choose);
    std::weak_ptr<NavigationHistoryPresenter> weak = presenter;
    // The test gives up its own reference, yet the presenter lives until the fade is over. It
    // tears the surface down between 170 and 180 ms and is then freed.
    presenter.reset();
    env.mainQueue.advance(170ms);
    EXPECT_FALSE(log->tornDown);
    EXPECT_FALSE(weak.expired());
    env.mainQueue.advance(10ms);
    EXPECT_TRUE(log->tornDown);
    EXPECT_TRUE(weak.expired());
}

TEST_F(HistoryPickerTest, OutsideCausesCloseWithoutGivingFocusBack) {
    struct Case {
        const char* name;
        std::function<void()> cause;
    };
    // Disposing the tab stands last, because the cases before it still need the tab to open a
    // picker and to be selected again.
    const Case cases[] = {
        {"another tab selected", [&] { window->selectTab(*tabs[1]); }},
        {"the application left", [&] { env.desktop.applicationDidResignActive.emit(); }},
        {"the tab disposed", [&] { tab->dispose(); }},
    };
    for (const auto& c : cases) {
        auto presenter = picker();
        presenter->show(std::nullopt);
        c.cause();
        // Lets work that the cause has queued run before the picker is checked.
        env.mainQueue.runUntilIdle();
        EXPECT_TRUE(presenter->closed()) << c.name;
        EXPECT_EQ(log->closedRestoringFocus, std::optional<bool>(false)) << c.name;
        window->selectTab(*tab);
        env.mainQueue.runUntilIdle();
    }
}

TEST_F(HistoryPickerTest, ChoosingForAClosedTabOnlyCloses) {
    auto presenter = picker();
    presenter->show(std::nullopt);
    presenter->selection().step(1);
    // Fetched while the tab is open, so that its list of visits can be checked after the tab has
    // been closed.
    auto page = tab->existingWebView();
    window->closeTab(*tab);
    tab.reset();
    presenter->choose();
    EXPECT_TRUE(presenter->closed());
    EXPECT_TRUE(static_cast<FakeWebPage&>(*page).wentTo.empty());
}

// ---- the swipe's bubble and picker ----

class SwipePickerTest : public HistoryPickerTest {
protected:
    // Hands the swipe a factory instead of a finished picker. Each presenter it makes gets its own
    // log, so `logs` follows the order in which pickers were made, and the inherited `log` stays
    // unused.
    SwipePickerTest() {
        swiper.setPickers(
            [this](BrowserTab& tab, std::vector<HistoryItemRef> entries, bool backward, bool preview) {
                NavigationHistoryPresenter::Services services{env.mainQueue, env.clock, &env.desktop, {}};
                auto presenter =
                    NavigationHistoryPresenter::make(tab, std::move(entries), backward, preview, services);
                logs.push_back(std::make_shared<FakeSurface::Log>());
                presenter->setSurface(std::make_unique<FakeSurface>(logs.back(), PickerRect{0, 0, 800, 600}));
                return presenter;
            },
            env.mainQueue, env.clock);
    }
    bool send(PageScroll::Phase phase, double dx = 0, double dy = 0) {
        PageScroll event;
        event.phase = phase;
        event.dx = dx;
        event.dy = dy;
        event.viewFrame = {0, 0, 800, 600};
        return swiper.handleScroll(*tab, event);
    }
    // A gesture needs its scroll test answered before the movement is sent. The token is read
    // after the began event, so the answer belongs to this gesture.
    void begin() {
        send(PageScroll::Phase::began);
        swiper.applyScrollTest(false, swiper.token());
    }

    PageSwipe swiper;
    std::vector<std::shared_ptr<FakeSurface::Log>> logs;
};

TEST_F(SwipePickerTest, TheBubbleShowsBesideThePageAndGrowsAfterAMoment) {
    begin();
    send(PageScroll::Phase::changed, 10);
    EXPECT_EQ(swiper.preview(), nullptr);
    // 10 points were too few for a bubble; 20 in all bring it up.
    send(PageScroll::Phase::changed, 10);
    ASSERT_NE(swiper.preview(), nullptr);
    ASSERT_EQ(logs.size(), 1u);
    // Centred on the page's height, (600 - 80) / 2 = 260, and 6 points from its left edge.
    EXPECT_EQ(*logs[0]->preview, (PickerRect{6, 260, 300, 80}));
    EXPECT_FALSE(swiper.preview()->selection().browsing.get());
    EXPECT_FALSE(swiper.preview()->selection().motion().expanded.get());
    // The bubble first shows as the small round button and grows once this delay has run on the
    // queue.
    env.mainQueue.advance(160ms);
    EXPECT_TRUE(swiper.preview()->selection().motion().expanded.get());
    // Pulling back against the swipe takes the bubble away.
    send(PageScroll::Phase::changed, -11);
    EXPECT_EQ(swiper.preview(), nullptr);
    EXPECT_EQ(logs[0]->closedRestoringFocus, std::optional<bool>(false));
    send(PageScroll::Phase::ended);
}

TEST_F(SwipePickerTest, TurningVerticalOpensThePickerAndLiftingChooses) {
    begin();
    send(PageScroll::Phase::changed, 20);
    send(PageScroll::Phase::changed, 10);
    ASSERT_NE(swiper.preview(), nullptr);
    send(PageScroll::Phase::changed, 0, -8);
    EXPECT_EQ(swiper.historyPicker(), nullptr);
    // 8 vertical points leave the bubble alone; 16 turn it into the picker. The same presenter
    // carries on, which is why logs[0] holds both the preview and the panel.
    send(PageScroll::Phase::changed, 0, -8);
    ASSERT_NE(swiper.historyPicker(), nullptr);
    EXPECT_EQ(swiper.preview(), nullptr);
    EXPECT_EQ(PageSwipe::currentPicker().get(), swiper.historyPicker());
    auto& selection = swiper.historyPicker()->selection();
    EXPECT_TRUE(selection.browsing.get());
    // Anchored on the bubble: the panel opens where the bubble was.
    EXPECT_EQ(logs[0]->panel->y, logs[0]->preview->y);
    send(PageScroll::Phase::changed, 0, -100);
    // 100 points alone are 1.39 entries and would round to index 1. Some of the travel that opened
    // the picker must count as well: all 116 points make 1.61 entries, which rounds to 2.
    EXPECT_EQ(selection.index.get(), 2);
    // Lifting the fingers makes the choice, and index 2 is back3.
    send(PageScroll::Phase::ended);
    ASSERT_EQ(pageOf(*tab).wentTo.size(), 1u);
    EXPECT_EQ(pageOf(*tab).wentTo[0]->address(), "https://example.com/back3");
    EXPECT_EQ(logs[0]->closedRestoringFocus, std::optional<bool>(true));
    EXPECT_FALSE(swiper.active());
    EXPECT_EQ(PageSwipe::currentPicker(), nullptr);
}

TEST_F(SwipePickerTest, ACancelledGestureClosesThePickerAndASecondPickerClosesTheFirst) {
    begin();
    send(PageScroll::Phase::changed, 30);
    send(PageScroll::Phase::changed, 0, -20);
    ASSERT_NE(swiper.historyPicker(), nullptr);
    send(PageScroll::Phase::cancelled);
    EXPECT_EQ(logs[0]->closedRestoringFocus, std::optional<bool>(true));
    // Cancelling closes the picker as lifting does, but goes nowhere.
    EXPECT_TRUE(pageOf(*tab).wentTo.empty());

    begin();
    send(PageScroll::Phase::changed, 30);
    send(PageScroll::Phase::changed, 0, -20);
    ASSERT_NE(swiper.historyPicker(), nullptr);
    // The current picker is shared by all swipes, so one opened through this second object has to
    // replace the first object's picker.
    PageSwipe other;
    other.setPickers(
        [this](BrowserTab& tab, std::vector<HistoryItemRef> entries, bool backward, bool preview) {
            NavigationHistoryPresenter::Services services{env.mainQueue, env.clock, &env.desktop, {}};
            auto presenter =
                NavigationHistoryPresenter::make(tab, std::move(entries), backward, preview, services);
            logs.push_back(std::make_shared<FakeSurface::Log>());
            presenter->setSurface(std::make_unique<FakeSurface>(logs.back()));
            return presenter;
        },
        env.mainQueue, env.clock);
    PageScroll event;
    event.viewFrame = {0, 0, 800, 600};
    event.phase = PageScroll::Phase::began;
    // Another page's swipe opens its own picker: the first one closes, giving the focus back.
    other.handleScroll(*tab, event);
    other.applyScrollTest(false, other.token());
    event.phase = PageScroll::Phase::changed;
    event.dx = 30;
    other.handleScroll(*tab, event);
    event.dx = 0;
    event.dy = -20;
    other.handleScroll(*tab, event);
    ASSERT_NE(other.historyPicker(), nullptr);
    EXPECT_EQ(PageSwipe::currentPicker().get(), other.historyPicker());
    // logs[0] belongs to the cancelled gesture, logs[1] to the picker now replaced and logs[2] to
    // the new one.
    EXPECT_EQ(logs[1]->closedRestoringFocus, std::optional<bool>(true));
    other.uninstall();
    // Uninstalling a swipe must not leave its picker behind as the current one.
    EXPECT_EQ(PageSwipe::currentPicker(), nullptr);
}

}  // namespace
}  // namespace mirl::test

namespace mirl::test {
namespace {

TEST_F(SwipePickerTest, APageThatClaimedTheWheelKeepsItsScrolls) {
    tab->claimedWheelUntil = env.clock.monotonic() + std::chrono::seconds(1);
    begin();
    // False leaves the scroll to the page, and no bubble appears although 60 points are well past
    // what normally shows one.
    EXPECT_FALSE(send(PageScroll::Phase::changed, 30));
    EXPECT_FALSE(send(PageScroll::Phase::changed, 30));
    EXPECT_EQ(swiper.preview(), nullptr);
    // Brings the clock exactly to the end of the claim, which no longer counts at that instant.
    env.clock.advance(std::chrono::seconds(1));
    begin();
    send(PageScroll::Phase::changed, 30);
    EXPECT_TRUE(send(PageScroll::Phase::changed, 30));
    EXPECT_NE(swiper.preview(), nullptr);
    send(PageScroll::Phase::ended);
    // A horizontal swipe of 60 points that never turned vertical goes back once on lifting,
    // without a picker.
    EXPECT_EQ(pageOf(*tab).wentTo.size(), 1u);
}

}  // namespace
}  // namespace mirl::test
