#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/GLibMainQueue.h"
#include "support/MainLoop.h"

using namespace mirl;
using namespace std::chrono_literals;

TEST(GLibMainQueue, RunsPostedTasksOnTheMainLoopInOrder) {
    GLibMainQueue queue;
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    auto cancelled = queue.post([&] { ran.push_back(99); });
    queue.post([&] { ran.push_back(2); });
    queue.cancel(cancelled);
    EXPECT_TRUE(ran.empty());  // nothing runs until the loop does
    EXPECT_TRUE(test::runMainLoopUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    queue.cancel(cancelled);  // already gone: ignored
}

TEST(GLibMainQueue, HandsWorkFromOtherThreadsToTheMainThread) {
    GLibMainQueue queue;
    auto mainThread = std::this_thread::get_id();
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 100; ++k)
                queue.post([&] {
                    EXPECT_EQ(std::this_thread::get_id(), mainThread);
                    ++done;
                });
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return done == 800; }));
}

// A delayed task never runs before its delay, nor a cancelled one at all; an immediate task does
// not wait for a delayed one posted before it. Which of the two runs first once the delay has
// also passed is not promised (a slow machine may take longer than the delay to post the second).
TEST(GLibMainQueue, DelayedTasksWaitTheirDelayAndCancelledOnesNeverRun) {
    GLibMainQueue queue;
    std::vector<std::string> ran;
    const auto posted = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration laterAfter{};
    queue.postAfter(5ms, [&] {
        laterAfter = std::chrono::steady_clock::now() - posted;
        ran.push_back("later");
    });
    auto cancelled = queue.postAfter(1ms, [&] { ran.push_back("cancelled"); });
    queue.postAfter(std::chrono::hours(1), [&] { ran.push_back("much later"); });
    queue.post([&] { ran.push_back("now"); });
    queue.cancel(cancelled);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return ran.size() == 2; }));
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"later", "now"}));
    EXPECT_GE(laterAfter, 5ms);
}

// Long work's next slice waits behind posted tasks and the toolkit's layout and painting, which
// run at the redraw priority (G_PRIORITY_HIGH_IDLE + 20), so a frame shows between two slices.
TEST(GLibMainQueue, ASliceAfterDrawingWaitsForTasksAndTheFrame) {
    GLibMainQueue queue;
    std::vector<std::string> ran;
    queue.postAfterDrawing([&] { ran.push_back("slice"); });
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,
        [](gpointer data) -> gboolean {
            static_cast<std::vector<std::string>*>(data)->push_back("frame");
            return G_SOURCE_REMOVE;
        },
        &ran, nullptr);
    queue.post([&] { ran.push_back("task"); });
    auto cancelled = queue.postAfterDrawing([&] { ran.push_back("cancelled"); });
    queue.cancel(cancelled);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"task", "frame", "slice"}));
}
