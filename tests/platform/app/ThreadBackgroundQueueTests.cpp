#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/GLibMainQueue.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/MainLoop.h"

using namespace mirl;

TEST(ThreadBackgroundQueue, RunsJobsOffTheMainThreadAndHandsResultsBack) {
    GLibMainQueue mainQueue;
    auto mainThread = std::this_thread::get_id();
    std::atomic<int> offMain{0};
    int results = 0;
    {
        ThreadBackgroundQueue background(3);
        for (int i = 0; i < 50; ++i)
            background.run([&] {
                if (std::this_thread::get_id() != mainThread) ++offMain;
                mainQueue.post([&] { ++results; });
            });
    }  // waits for the jobs given
    EXPECT_EQ(offMain, 50);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return results == 50; }));
}
