#pragma once

#include <functional>

namespace mirl {

// Runs slow work (encoding, file and network work, searches) off the main thread. Results go
// back to the main thread through MainQueue; model objects are never touched from a job.
class BackgroundQueue {
public:
    virtual ~BackgroundQueue() = default;
    // Hands `job` to the queue; while it runs, `inBackgroundJob()` holds on its thread.
    void run(std::function<void()> job);

protected:
    // Starts `job` on a thread of the queue, in the order given.
    virtual void start(std::function<void()> job) = 0;
};

// Whether this thread is running a job some BackgroundQueue was given (a queue of a test may
// run it on the test's own thread).
bool inBackgroundJob();

// Runs `job` at once on this thread as a background job: for a service made without a queue
// (in tests), whose jobs then run in their callers' threads, as a queue of a test runs them.
void runAsBackgroundJob(const std::function<void()>& job);

// For work that must never hold up the main thread (a file written as the user goes on):
// called anywhere but inside a background job, it names `function` on standard error, and ends
// the program when MIRL_FATAL_THREAD_CHECKS is set (as for every test), so a test that reaches
// it from the main thread fails at once.
void expectBackgroundJob(const char* function);

}  // namespace mirl
