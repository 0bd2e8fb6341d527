/*
 * Declares a queue whose posted functions become GLib sources, kept by id under one mutex until
 * they start or are cancelled.
 */
#pragma once

#include <glib.h>

#include <mutex>
#include <unordered_map>

#include "core/base/MainQueue.h"
#include "platform/GLibHandle.h"

namespace mirl {

// The main queue on the default GLib main context.
class GLibMainQueue final : public MainQueue {
public:
    GLibMainQueue() = default;
    ~GLibMainQueue() override;

    TaskID post(std::function<void()> task) override;
    TaskID postAfter(std::chrono::nanoseconds delay, std::function<void()> task) override;
    TaskID postAfterDrawing(std::function<void()> task) override;
    void cancel(TaskID task) override;

private:
    struct Task;
    TaskID attach(GSource* source, std::function<void()> task, int priority = G_PRIORITY_DEFAULT);
    static gboolean dispatch(gpointer data);
    static void destroy(gpointer data);

    std::mutex mutex_;
    TaskID nextID_ = 1;
    // Holds tasks that have not begun. Each entry owns one reference to its source, and cancelling
    // an id that is no longer here does nothing.
    std::unordered_map<TaskID, GLibHandle<GSource, g_source_unref>> sources_;
};

}  // namespace mirl
