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
    // A user's browser goes on (the work is done, only on the wrong thread): ending it would lose
    // more than the stall costs. The tests make it fatal, so the path that reached it is found.
    static const bool fatal = std::getenv("MIRL_FATAL_THREAD_CHECKS") != nullptr;
    if (fatal) std::abort();
}

}  // namespace mirl
