#include "core/base/BackgroundQueue.h"

#include <cstdio>
#include <cstdlib>

namespace mirl {

namespace {

thread_local int runningJobs = 0;

// Counted rather than set: a queue of a test may run a job from inside another.
struct RunningJob {
    RunningJob() { ++runningJobs; }
    ~RunningJob() { --runningJobs; }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;
};

}  // namespace

void BackgroundQueue::run(std::function<void()> job) {
    start([job = std::move(job)] { runAsBackgroundJob(job); });
}

void runAsBackgroundJob(const std::function<void()>& job) {
    RunningJob running;
    job();
}

bool inBackgroundJob() { return runningJobs > 0; }

void expectBackgroundJob(const char* function) {
    if (inBackgroundJob()) return;
    std::fprintf(stderr, "mirl: %s ran outside a background job\n", function);
    std::abort();
}

}  // namespace mirl
