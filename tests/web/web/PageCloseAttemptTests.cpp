#include <gtest/gtest.h>

#include "web/PageCloseAttempt.h"

using namespace mirl;

namespace {

using Close = PageCloseAttempt::Close;

TEST(PageCloseAttempt, APageClosingItselfClosesAtOnce) {
    PageCloseAttempt attempt;
    EXPECT_EQ(attempt.engineClosed(), Close::now);
    // A question for a navigation is no close attempt.
    attempt.questionShown();
    EXPECT_FALSE(attempt.answered(false));
    EXPECT_EQ(attempt.engineClosed(), Close::now);
}

TEST(PageCloseAttempt, ACloseBeforeAnyQuestionWaitsForTheWebProcessToAnswer) {
    struct Case {
        const char* name;
        bool questionArrives;
        bool goes;
    };
    for (const auto& c : {Case{"the page let it go", false, true}, Case{"the page asked after all", true, false}}) {
        SCOPED_TRACE(c.name);
        PageCloseAttempt attempt;
        attempt.begin();
        EXPECT_EQ(attempt.engineClosed(), Close::afterRoundTrip);
        EXPECT_TRUE(attempt.holdsClose());
        // A second signal while the first is held changes nothing.
        EXPECT_EQ(attempt.engineClosed(), Close::ignore);
        if (c.questionArrives) attempt.questionShown();
        EXPECT_EQ(attempt.roundTripDone(attempt.ticket()), c.goes);
        EXPECT_FALSE(attempt.holdsClose());
        if (c.questionArrives) {
            // The user's answer decides: leaving lets the engine's next close through.
            EXPECT_FALSE(attempt.answered(true));
            EXPECT_EQ(attempt.engineClosed(), Close::now);
        }
    }
}

TEST(PageCloseAttempt, AfterStayingTheEnginesLateCloseIsDroppedUntilTheWebProcessAnswered) {
    PageCloseAttempt attempt;
    attempt.begin();
    attempt.questionShown();
    EXPECT_EQ(attempt.engineClosed(), Close::ignore) << "while the question is up";
    EXPECT_TRUE(attempt.answered(false));
    EXPECT_EQ(attempt.engineClosed(), Close::ignore);
    const auto ticket = attempt.ticket();
    EXPECT_FALSE(attempt.roundTripDone(ticket));
    // Settled: a close of the page's own goes through again.
    EXPECT_EQ(attempt.engineClosed(), Close::now);
}

TEST(PageCloseAttempt, AnAnswerOfAnEarlierAttemptSettlesNothing) {
    PageCloseAttempt attempt;
    attempt.begin();
    attempt.questionShown();
    ASSERT_TRUE(attempt.answered(false));
    const auto stale = attempt.ticket();
    attempt.begin();
    EXPECT_EQ(attempt.engineClosed(), Close::afterRoundTrip);
    EXPECT_FALSE(attempt.roundTripDone(stale));
    EXPECT_TRUE(attempt.holdsClose());
    EXPECT_TRUE(attempt.roundTripDone(attempt.ticket()));
    // A close decided without the web process leaves no attempt behind.
    attempt.begin();
    attempt.end();
    EXPECT_EQ(attempt.engineClosed(), Close::now);
}

TEST(PageCloseAttempt, AWebProcessThatCantAnswerLetsAHeldCloseGo) {
    PageCloseAttempt attempt;
    EXPECT_FALSE(attempt.webProcessGone());
    attempt.begin();
    ASSERT_EQ(attempt.engineClosed(), Close::afterRoundTrip);
    EXPECT_TRUE(attempt.webProcessGone());
    EXPECT_FALSE(attempt.roundTripDone(attempt.ticket())) << "it went already";
    // Nothing held after staying: nothing goes.
    attempt.begin();
    attempt.questionShown();
    attempt.answered(false);
    EXPECT_FALSE(attempt.webProcessGone());
}

}  // namespace
