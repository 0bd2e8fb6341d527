/*
 * Checks the short notices a window shows: how one replaces another and expires, which key press
 * opens a blocked pop-up, and how the floating card is placed, sized, tinted and moved. The
 * feedback tests run on a manual clock and queue, so an expiry can be pinned to the millisecond
 * with queue.advance. The toast tests need no window, because each NoticeToast function is handed
 * what it depends on. A notice's kind, and for a status also whether it has an action, decides if
 * it belongs in the address field or on the card.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/windows/BrowserFeedback.h"
#include "core/windows/NoticeToast.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

using namespace mirl;
using namespace std::chrono_literals;
using Kind = BrowserNotice::Kind;

namespace {

class FeedbackTest : public ::testing::Test {
protected:
    // Declaration order matters: the queue is built from the clock and the feedback from the
    // queue, and members are constructed in the order they are declared.
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    BrowserFeedback feedback{queue};
};

}  // namespace

TEST_F(FeedbackTest, AReplacementKeepsTheIdAndOnlyItsOwnTimerExpiresIt) {
    feedback.post(Kind::copied, "check", "address copied");
    auto first = feedback.notice.get()->id;
    // Leaves the first timer still pending, with 500 ms to go, when the replacement arrives.
    queue.advance(1500ms);
    feedback.post(Kind::status, "muted", "muted");
    // Same id with new text and kind: posting over a visible notice updates it and doesn't start
    // another.
    EXPECT_EQ(feedback.notice.get()->id, first);
    EXPECT_EQ(feedback.notice.get()->text, "muted");
    EXPECT_EQ(feedback.notice.get()->kind, Kind::status);
    // The first notice's two seconds have passed; the replacement stays for its own two.
    queue.advance(1000ms);
    ASSERT_TRUE(feedback.notice.get());
    // The replacement was posted at 1500 ms, so it is due at 3500. The checks fall at 2500, past
    // the first timer's 2000, then at 3499 with the notice still there, and at 3500 with it gone.
    queue.advance(999ms);
    ASSERT_TRUE(feedback.notice.get());
    queue.advance(1ms);
    EXPECT_FALSE(feedback.notice.get());

    // The previous notice has expired, so there is nothing to replace and this one gets its own
    // id.
    feedback.post(Kind::info, "info", "hello");
    EXPECT_NE(feedback.notice.get()->id, first);
}

TEST_F(FeedbackTest, DismissalCancelsTheExpiryAndANewNoticeGetsAFreshId) {
    // Dismissing with no notice up is allowed and changes nothing.
    feedback.dismiss();
    EXPECT_FALSE(feedback.notice.get());
    feedback.post(Kind::info, "info", "one", 12s);
    auto id = feedback.notice.get()->id;
    feedback.dismiss();
    // Posted with no time in between, yet it gets a new id because the dismissal came first. It
    // goes after its own 2 seconds, not the 12 of the notice before it.
    feedback.post(Kind::info, "info", "two", 2s);
    EXPECT_NE(feedback.notice.get()->id, id);
    queue.advance(2s);
    EXPECT_FALSE(feedback.notice.get());
}

TEST_F(FeedbackTest, CtrlShiftKOpensOnlyABlockedPopUp) {
    int opened = 0;
    // The refused presses below each change one value of this one. They show the first to be key
    // down, the second repeat, the fourth shift, the sixth alt and the seventh super.
    NoticeKeyPress press{true, false, U'k', true, true, false, false};
    EXPECT_FALSE(feedback.handleKeyEvent(press));
    // An action alone isn't enough: an info notice that has one still refuses the key, and its
    // action doesn't run.
    feedback.post(Kind::info, "info", "hint", 2s, "open", [&] { ++opened; });
    EXPECT_FALSE(feedback.handleKeyEvent(press));
    feedback.post(Kind::popupBlocked, "external", "pop-up blocked from example.com", 12s, "open pop-up",
                  [&] {
                      // The notice is gone before the action runs.
                      EXPECT_FALSE(feedback.notice.get());
                      ++opened;
                  });
    struct Case {
        NoticeKeyPress press;
        const char* name;
    };
    const Case refused[] = {
        {{true, true, U'k', true, true, false, false}, "repeat"},
        {{false, false, U'k', true, true, false, false}, "key up"},
        {{true, false, U'k', true, true, true, false}, "alt"},
        {{true, false, U'k', true, true, false, true}, "super"},
        {{true, false, U'k', false, true, false, false}, "no shift"},
        {{true, false, U'j', true, true, false, false}, "other key"},
    };
    // The blocked pop-up's notice stays up through the loop, so each refusal is due to the press
    // itself.
    for (const auto& c : refused) EXPECT_FALSE(feedback.handleKeyEvent(c.press)) << c.name;
    EXPECT_EQ(opened, 0);
    // The accepted press runs the action before it returns.
    EXPECT_TRUE(feedback.handleKeyEvent(press));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(feedback.notice.get());
}

TEST(Notices, PlacementAndTexts) {
    struct Case {
        Kind kind;
        bool action;
        bool addressField;
    };
    // Status appears twice because its place depends on the action: without one it belongs in the
    // address field, with one it doesn't.
    const Case cases[] = {
        {Kind::zoom, false, true},     {Kind::favorite, false, true}, {Kind::copied, false, true},
        {Kind::status, false, true},   {Kind::status, true, false},   {Kind::pointer, false, false},
        {Kind::info, false, false},    {Kind::popupBlocked, true, false},
    };
    for (const auto& c : cases) {
        BrowserNotice notice;
        notice.kind = c.kind;
        if (c.action) notice.action = [] {};
        EXPECT_EQ(isAddressFieldNotice(notice), c.addressField) << static_cast<int>(c.kind);
    }
    EXPECT_EQ(zoomNoticeText(110), "zoom · 110%");
    // A half rounds up: 112.5 gives 113, where rounding to the even number would give 112.
    EXPECT_EQ(zoomNoticeText(112.5), "zoom · 113%");
}

TEST(NoticeToast, ShowsWhatNoAddressFieldShows) {
    BrowserNotice copied;
    copied.kind = Kind::copied;
    BrowserNotice popup;
    popup.kind = Kind::popupBlocked;
    popup.action = [] {};
    // Top bar shown: nothing; sidebar shown: floating only; both hidden: everything.
    EXPECT_FALSE(NoticeToast::shownNotice(popup, true, true, false));
    EXPECT_FALSE(NoticeToast::shownNotice(copied, true, false, true));
    EXPECT_TRUE(NoticeToast::shownNotice(popup, true, false, true));
    EXPECT_TRUE(NoticeToast::shownNotice(copied, true, false, false));
    // Same as the call above except for the first flag, which by itself keeps the notice from
    // showing.
    EXPECT_FALSE(NoticeToast::shownNotice(copied, false, false, false));
}

TEST(NoticeToast, CardMeasurement) {
    auto lineHeight = [](double) { return 15.0; };
    struct Case {
        double natural;
        bool action;
        double textWidth, width, height;
    };
    // The card is 71 wider than its text: 105 gives 176, and a natural width of 1000 is held to
    // 309, which gives 380. With an action the text gets at least 180, so 40 ends as 180 and 251,
    // and the height goes from 32 to 59. An infinite width ends at the same limit as a long text.
    const Case cases[] = {
        {100.2, false, 105, 176, 32},
        {40, true, 180, 251, 59},
        {1000, false, 309, 380, 32},
        {std::numeric_limits<double>::infinity(), false, 309, 380, 32},
    };
    for (const auto& c : cases) {
        auto size = NoticeToast::measure(c.natural, lineHeight, c.action);
        EXPECT_EQ(size.textWidth, c.textWidth) << c.natural;
        EXPECT_EQ(size.width, c.width) << c.natural;
        EXPECT_EQ(size.height, c.height) << c.natural;
    }
    // A long text wraps: the card grows in height and never passes 380 points in width.
    auto wrapped = NoticeToast::measure(900, [](double width) { return 900 / width * 17; }, false);
    EXPECT_EQ(wrapped.width, 380);
    // The text is laid out at 305, 4 less than its box of 309: 900 / 305 * 17 is about 50.2,
    // rounded up to 51, and with 16 added the card is 67 high. A single line of 15 would give 31,
    // which the cases above show raised to 32.
    EXPECT_EQ(wrapped.textHeight, std::ceil(900 / 305.0 * 17));
    EXPECT_EQ(wrapped.height, wrapped.textHeight + 16);
}

TEST(NoticeToast, FillAlphaNeverTakesANonFiniteValueAndOnlyPlusInfinityIsSolid) {
    struct Case {
        double transparency;
        bool reduce;
        double alpha;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0 and 0.65 share 0.532, and 5 is held to the 0.28 of 1. Minus infinity counts as a low
    // value, while plus infinity and NaN give a solid fill. With `reduce` set the fill is solid
    // whatever the value.
    const Case cases[] = {
        {0, false, 0.532}, {0.65, false, 0.532}, {1, false, 0.28}, {5, false, 0.28}, {0.5, true, 1},
        {inf, false, 1},   {nan, false, 1},      {-inf, false, 0.532}, {-inf, true, 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(NoticeToast::fillAlpha(c.transparency, c.reduce), c.alpha, 1e-12) << c.transparency;
}

TEST(NoticeToast, MotionPoses) {
    // Entry from hidden: slides down from −8 with a blur of 4 to rest.
    auto entry = NoticeToast::begin(true, false, {}, true, false);
    EXPECT_EQ(entry.start, (NoticeToast::Pose{-8, 0, 4}));
    EXPECT_EQ(entry.target, (NoticeToast::Pose{0, 1, 0}));
    EXPECT_EQ(entry.duration, 0.18);
    bool done = false;
    // Compared exactly, since the last pose has to be the target itself and not a value close to
    // it.
    EXPECT_EQ(entry.at(0.18, &done), entry.target);
    EXPECT_TRUE(done);
    auto mid = entry.at(0.05, &done);
    EXPECT_FALSE(done);
    EXPECT_GT(mid.opacity, 0);
    EXPECT_LT(mid.opacity, 1);
    EXPECT_EQ(entry.at(0.1).blur, 0);  // the blur settles in 0.1 s
    // An update dips to 0.55 with a blur of 3.
    auto update = NoticeToast::begin(true, true, {0, 1, 0}, false, false);
    // The offset starts at 0, so an updated card dims in place and doesn't slide in again.
    EXPECT_EQ(update.start, (NoticeToast::Pose{0, 0.55, 3}));
    // An exit from a partly faded card continues from where it is.
    auto exit = NoticeToast::begin(false, false, {-2, 0.6, 1}, false, false);
    EXPECT_EQ(exit.start, (NoticeToast::Pose{-2, 0.6, 1}));
    EXPECT_EQ(exit.target, (NoticeToast::Pose{-8, 0, 4}));
    EXPECT_EQ(exit.duration, 0.16);
    // Reduced motion: only a fade over 0.1 s.
    auto reduced = NoticeToast::begin(true, false, {}, true, true);
    EXPECT_EQ(reduced.duration, 0.1);
    auto half = reduced.at(0.05);
    EXPECT_EQ(half.offset, 0);
    EXPECT_EQ(half.blur, 0);
    EXPECT_NEAR(half.opacity, 0.5, 1e-12);
    // A NaN time reads as the start of the fade, so no NaN gets into the pose.
    EXPECT_EQ(reduced.at(std::numeric_limits<double>::quiet_NaN()).opacity, 0);
}
