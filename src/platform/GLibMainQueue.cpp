/*
 * Runs functions on the default GLib main context, each as a one-shot source. The posting calls
 * all end in attach, which records the source under an id and hands it a heap-allocated Task;
 * dispatch drops the record and runs the function, and destroy frees the Task. One mutex guards
 * the records and the id counter, so other threads can post and cancel.
 */
#include "platform/GLibMainQueue.h"

#include <exception>

namespace mirl {

struct GLibMainQueue::Task {
    GLibMainQueue* queue;
    TaskID id;
    std::function<void()> run;
};

GLibMainQueue::~GLibMainQueue() {
    std::lock_guard guard(mutex_);
    for (auto& [id, source] : sources_) g_source_destroy(source.get());
    sources_.clear();
}

MainQueue::TaskID GLibMainQueue::post(std::function<void()> task) {
    // attach replaces the idle source's own low priority with G_PRIORITY_DEFAULT, so these tasks
    // go ahead of drawing.
    return attach(g_idle_source_new(), std::move(task));
}

MainQueue::TaskID GLibMainQueue::postAfter(std::chrono::nanoseconds delay, std::function<void()> task) {
    if (delay <= std::chrono::nanoseconds::zero()) return post(std::move(task));
    // Round up, so a task never runs before its delay has passed.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    return attach(g_timeout_source_new(static_cast<guint>(ms)), std::move(task));
}

MainQueue::TaskID GLibMainQueue::postAfterDrawing(std::function<void()> task) {
    // Below the toolkit's layout and painting (GDK_PRIORITY_REDRAW, G_PRIORITY_HIGH_IDLE + 20).
    return attach(g_idle_source_new(), std::move(task), G_PRIORITY_DEFAULT_IDLE);
}

MainQueue::TaskID GLibMainQueue::attach(GSource* source, std::function<void()> run, int priority) {
    std::lock_guard guard(mutex_);
    TaskID id = nextID_++;
    auto* task = new Task{this, id, std::move(run)};
    g_source_set_priority(source, priority);
    g_source_set_callback(source, &GLibMainQueue::dispatch, task, &GLibMainQueue::destroy);
    // Registered before attaching: a task posted from another thread may run at once.
    sources_.emplace(id, source);  // the queue keeps the new source's reference
    g_source_attach(source, g_main_context_default());
    return id;
}

gboolean GLibMainQueue::dispatch(gpointer data) {
    auto* task = static_cast<Task*>(data);
    {
        // Forgotten before it runs, so a task that cancels its own id does nothing. The lock ends
        // with this block, so the task may itself post or cancel.
        std::lock_guard guard(task->queue->mutex_);
        auto it = task->queue->sources_.find(task->id);
        if (it != task->queue->sources_.end()) task->queue->sources_.erase(it);
    }
    try {
        task->run();
    } catch (const std::exception& e) {
        g_critical("a main-queue task failed: %s", e.what());
    }
    // Removing the source makes GLib call destroy, which frees the Task.
    return G_SOURCE_REMOVE;
}

void GLibMainQueue::destroy(gpointer data) { delete static_cast<Task*>(data); }

void GLibMainQueue::cancel(TaskID id) {
    std::lock_guard guard(mutex_);
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    g_source_destroy(it->second.get());
    sources_.erase(it);
}

}  // namespace mirl
