#include <gtest/gtest.h>

#include "support/ManualMainQueue.h"

using namespace mirl;
using namespace std::chrono_literals;

TEST(ManualMainQueue, RunsTasksAtTheirTimesInOrder) {
    test::ManualClock clock;
    test::ManualMainQueue queue(clock);
    std::vector<std::string> ran;
    queue.postAfter(300ms, [&] { ran.push_back("300"); });
    queue.postAfter(100ms, [&] { ran.push_back("100"); });
    auto cancelled = queue.postAfter(200ms, [&] { ran.push_back("200"); });
    queue.post([&] {
        ran.push_back("now");
        queue.postAfter(150ms, [&] { ran.push_back("150 from now"); });
    });
    queue.cancel(cancelled);
    queue.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
    queue.advance(299ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "100", "150 from now"}));
    auto before = clock.now();
    queue.advance(1ms);
    EXPECT_EQ(ran.back(), "300");
    EXPECT_NEAR(clock.now().secondsSince(before), 0.001, 1e-6);
    EXPECT_EQ(queue.pendingCount(), 0u);
}
