#include <gtest/gtest.h>

#include "core/web/FindController.h"
#include "support/FakePageFind.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

class FindControllerTest : public ::testing::Test {
protected:
    FindControllerTest() : queue(clock), finder(queue) { finder.setWebView(&page); }

    void type(const std::string& text) {
        finder.query = text;
        finder.find(false);
    }
    void answer(const std::string& text, std::optional<std::int64_t> count, bool found = true) {
        page.answerFind({text, count, found});
    }

    test::ManualClock clock;
    test::ManualMainQueue queue;
    test::FakePageFind page;
    FindController finder;
};

}  // namespace

TEST_F(FindControllerTest, QueuedSearchesRunInOrderAndStaleAnswersChangeNothing) {
    type("a");
    type("ab");
    type("abc");
    // One search at a time; new criteria drop what was queued before them.
    ASSERT_EQ(page.finds.size(), 1u);
    EXPECT_EQ(page.finds[0].text, "a");
    EXPECT_TRUE(finder.searching.get());
    EXPECT_EQ(finder.statusText(), "…");

    answer("a", 40);
    // "a" is no longer the query: its answer is dropped and the latest queued search goes out.
    EXPECT_EQ(finder.count.get(), std::nullopt);
    ASSERT_EQ(page.finds.size(), 2u);
    EXPECT_EQ(page.finds[1].text, "abc");
    EXPECT_TRUE(page.finds[1].countMatches);

    answer("zzz", 3);  // not the outstanding search
    EXPECT_TRUE(finder.searching.get());
    answer("abc", 12);
    EXPECT_FALSE(finder.searching.get());
    EXPECT_EQ(finder.count.get(), 12);
    EXPECT_EQ(finder.index.get(), 1);
    EXPECT_EQ(finder.statusText(), "1 of 12");
}

TEST_F(FindControllerTest, StepsMoveTheMatchNumberAndWrap) {
    type("needle");
    answer("needle", 3);
    struct Step {
        bool backwards;
        std::int64_t index;
    };
    const Step steps[] = {{false, 2}, {false, 3}, {false, 1}, {true, 3}, {true, 2}};
    for (const auto& step : steps) {
        finder.find(step.backwards);
        ASSERT_TRUE(page.finds.back().step);
        EXPECT_EQ(page.finds.back().backwards, step.backwards);
        answer("needle", 3);
        EXPECT_EQ(finder.index.get(), step.index);
    }
    EXPECT_EQ(finder.statusText(), "2 of 3");
    // Only the first search hid the earlier highlighting.
    EXPECT_EQ(page.findResultsHidden, 1);

    // Changing only the case is new criteria: highlighting goes, the count starts again.
    finder.caseSensitive = true;
    finder.find(false);
    EXPECT_FALSE(page.finds.back().step);
    EXPECT_TRUE(page.finds.back().caseSensitive);
    EXPECT_EQ(page.findResultsHidden, 2);
    EXPECT_EQ(finder.count.get(), std::nullopt);
    answer("needle", 2);
    EXPECT_EQ(finder.statusText(), "1 of 2");
}

// The page says which match it shows (the search starts from its selection or caret, which a
// click in the page moves): the number is the page's, kept within the count.
TEST_F(FindControllerTest, TheMatchNumberIsThePagesWhenItTellsIt) {
    struct Answer {
        bool step;
        bool backwards;
        std::optional<std::int64_t> pageIndex;
        std::int64_t shown;
    };
    const Answer answers[] = {
        {false, false, 10, 10},
        {true, false, 11, 11},
        {true, false, 40, 40},
        // A page that can't tell: one on from the last number.
        {true, false, std::nullopt, 41},
        {true, true, 1, 1},
        {true, false, 500, 111},
        {true, false, -3, 1},
    };
    type("zebra");
    bool first = true;
    for (const auto& a : answers) {
        if (!first) finder.find(a.backwards);
        first = false;
        ASSERT_EQ(page.finds.back().step, a.step);
        page.answerFind({"zebra", 111, true, a.pageIndex});
        EXPECT_EQ(finder.index.get(), a.shown) << a.pageIndex.value_or(0);
    }
    EXPECT_EQ(finder.statusText(), "1 of 111");
}

TEST_F(FindControllerTest, NoMatchAndStatusTexts) {
    EXPECT_EQ(finder.statusText(), "");
    type("nothing");
    answer("nothing", 0, false);
    EXPECT_EQ(finder.count.get(), 0);
    EXPECT_FALSE(finder.found.get());
    EXPECT_EQ(finder.index.get(), 0);
    EXPECT_EQ(finder.statusText(), "0 of 0");

    // Clearing the field resets the search and keeps the query empty.
    finder.query = "";
    finder.find(false);
    EXPECT_TRUE(finder.found.get());
    EXPECT_EQ(finder.count.get(), std::nullopt);
    EXPECT_EQ(finder.statusText(), "");
}

TEST_F(FindControllerTest, WatchdogFallsBackToAPlainSearchThenGivesUp) {
    type("word");
    queue.advance(2900ms);
    EXPECT_EQ(page.finds.size(), 1u);
    queue.advance(100ms);
    // The counting search got no answer: the same search goes out again without counting.
    ASSERT_EQ(page.finds.size(), 2u);
    EXPECT_EQ(page.finds[1].text, "word");
    EXPECT_FALSE(page.finds[1].countMatches);
    EXPECT_TRUE(finder.searching.get());

    answer("word", std::nullopt, true);
    EXPECT_EQ(finder.statusText(), "match found");
    answer("word", 7);  // nothing outstanding: ignored
    EXPECT_EQ(finder.statusText(), "match found");

    finder.find(false);
    EXPECT_FALSE(page.finds.back().countMatches);  // counting stays off for this page
    queue.advance(3s);
    EXPECT_TRUE(finder.unavailable.get());
    EXPECT_FALSE(finder.searching.get());
    EXPECT_EQ(finder.statusText(), "find unavailable");

    // A plain search that finds nothing shows a known count of zero.
    finder.find(false);
    EXPECT_FALSE(finder.unavailable.get());
    answer("word", std::nullopt, false);
    EXPECT_EQ(finder.statusText(), "0 of 0");
}

TEST_F(FindControllerTest, ResetDropsLateAnswersAndANewPageStartsAfresh) {
    type("late");
    finder.reset(false);
    EXPECT_EQ(finder.query.get(), "late");
    answer("late", 4);
    EXPECT_EQ(finder.count.get(), std::nullopt);
    EXPECT_FALSE(finder.searching.get());

    // The watchdog of the page that went away does not fire on the new page.
    type("late");
    test::FakePageFind other;
    finder.setWebView(&other);
    answer("late", 4);  // the old page's answer
    EXPECT_EQ(finder.count.get(), std::nullopt);
    queue.advance(5s);
    EXPECT_FALSE(finder.unavailable.get());
    EXPECT_TRUE(other.finds.empty());

    finder.find(false);
    ASSERT_EQ(other.finds.size(), 1u);
    EXPECT_TRUE(other.finds[0].countMatches);
    other.answerFind({"late", 5, true});
    EXPECT_EQ(finder.statusText(), "1 of 5");

    finder.reset(true);
    EXPECT_EQ(finder.query.get(), "");
    finder.setWebView(nullptr);
    finder.query = "x";
    finder.find(false);  // no page: nothing happens
    EXPECT_FALSE(finder.searching.get());
}
