#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <vector>

#include "core/base/BackgroundQueue.h"
#include "core/base/SerialQueue.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ThreadPoolQueue.h"

namespace mirl {
namespace {

// Every way a job reaches a thread counts it as a background job there, and nothing else does:
// a job waiting or run at once by a test's queue, one given from inside another, one of a
// serial queue, one run at once by a service made without a queue, one on a real thread.
TEST(BackgroundJobs, OnlyWhatAQueueRunsIsABackgroundJob) {
    EXPECT_FALSE(inBackgroundJob());
    std::vector<bool> seen;
    test::ManualBackgroundQueue queue;
    queue.run([&] { seen.push_back(inBackgroundJob()); });
    EXPECT_FALSE(inBackgroundJob());
    queue.runAll();

    queue.runsAtOnce = true;
    queue.run([&] {
        queue.run([&] { seen.push_back(inBackgroundJob()); });
        // Still one after the job it gave has ended.
        seen.push_back(inBackgroundJob());
    });
    SerialQueue serial(queue);
    serial.run([&] { seen.push_back(inBackgroundJob()); });
    runAsBackgroundJob([&] { seen.push_back(inBackgroundJob()); });
    EXPECT_EQ(seen, std::vector<bool>(5, true));
    EXPECT_FALSE(inBackgroundJob());

    std::promise<bool> onThread;
    {
        test::ThreadPoolQueue pool(1);
        pool.run([&] { onThread.set_value(inBackgroundJob()); });
    }
    EXPECT_TRUE(onThread.get_future().get());
    EXPECT_FALSE(inBackgroundJob());
}

TEST(BackgroundJobsDeathTest, WorkForJobsEndsTheProgramWhenCalledOutsideOneUnderTheTests) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(std::getenv("MIRL_FATAL_THREAD_CHECKS"), nullptr) << "the tests run with the checks fatal";
    EXPECT_DEATH(expectBackgroundJob("writeTheFile"), "writeTheFile ran outside a background job");
    test::ManualBackgroundQueue queue;
    queue.runsAtOnce = true;
    bool ran = false;
    queue.run([&] {
        expectBackgroundJob("writeTheFile");
        ran = true;
    });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace mirl
