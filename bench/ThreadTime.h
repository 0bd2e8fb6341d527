#pragma once

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace mirl::bench {

// The time the calling thread spent on the processor, in seconds.
inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Keeps the calling thread on the processor it runs on while it lives. A virtual machine's
// processors can be far apart on the host: a thread moved between them finds its caches cold,
// which put one process's figures at 1.6 times another's for the same work.
class HeldToItsProcessor {
public:
    HeldToItsProcessor() {
        held_ = pthread_getaffinity_np(pthread_self(), sizeof(before_), &before_) == 0;
        if (!held_) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        held_ = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
    }
    ~HeldToItsProcessor() {
        if (held_) pthread_setaffinity_np(pthread_self(), sizeof(before_), &before_);
    }
    HeldToItsProcessor(const HeldToItsProcessor&) = delete;
    HeldToItsProcessor& operator=(const HeldToItsProcessor&) = delete;

private:
    cpu_set_t before_{};
    bool held_ = false;
};

}  // namespace mirl::bench
