#include "platform/ThreadBackgroundQueue.h"

#include <exception>
#include <stdexcept>

namespace mirl {

namespace {

void runJob(gpointer data, gpointer) {
    auto* job = static_cast<std::function<void()>*>(data);
    try {
        (*job)();
    } catch (const std::exception& e) {
        g_critical("a background job failed: %s", e.what());
    }
    delete job;
}

}  // namespace

ThreadBackgroundQueue::ThreadBackgroundQueue(int threads) {
    GError* error = nullptr;
    pool_ = g_thread_pool_new(&runJob, nullptr, threads, FALSE, &error);
    if (!pool_) {
        std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("couldn’t start the background threads: " + message);
    }
}

ThreadBackgroundQueue::~ThreadBackgroundQueue() { g_thread_pool_free(pool_, FALSE, TRUE); }

void ThreadBackgroundQueue::run(std::function<void()> job) {
    g_thread_pool_push(pool_, new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace mirl
