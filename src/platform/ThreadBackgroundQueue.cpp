#include "platform/ThreadBackgroundQueue.h"

#include <exception>
#include <stdexcept>

#include "platform/GLibHandle.h"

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
    pool_.reset(g_thread_pool_new(&runJob, nullptr, threads, FALSE, &error));
    GErrorHandle failure(error);
    if (!pool_)
        throw std::runtime_error(std::string("couldn’t start the background threads: ") +
                                 (failure ? failure->message : "unknown error"));
}

void ThreadBackgroundQueue::start(std::function<void()> job) {
    g_thread_pool_push(pool_.get(), new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace mirl
