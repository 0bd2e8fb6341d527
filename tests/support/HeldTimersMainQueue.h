#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "core/base/MainQueue.h"
#include "platform/GLibMainQueue.h"

namespace mirl::test {

// The program's GLib main queue, whose timers a test can take over: once `holdTimers()` is
// called, delayed tasks wait for `advance` instead of the real clock, while everything else
// (posted tasks, WebKit, the toolkit) keeps running on the main loop as usual.
class HeldTimersMainQueue final : public MainQueue {
public:
    TaskID post(std::function<void()> task) override { return glib_.post(std::move(task)); }

    TaskID postAfter(std::chrono::nanoseconds delay, std::function<void()> task) override {
        std::lock_guard guard(mutex_);
        if (!holding_ || delay <= std::chrono::nanoseconds::zero())
            return glib_.postAfter(delay, std::move(task));
        // The main queue's ids are small counters: held tasks take the upper half.
        const TaskID id = heldBit | nextID_++;
        const Key key{elapsed_ + delay, id};
        held_.emplace(key, std::move(task));
        keys_.emplace(id, key);
        return id;
    }

    void cancel(TaskID task) override {
        if (!(task & heldBit)) return glib_.cancel(task);
        std::lock_guard guard(mutex_);
        if (auto it = keys_.find(task); it != keys_.end()) {
            held_.erase(it->second);
            keys_.erase(it);
        }
    }

    // From now on, timers wait for `advance`.
    void holdTimers() {
        std::lock_guard guard(mutex_);
        holding_ = true;
    }

    // Moves the held clock forward, running each timer that comes due, in order, on this thread.
    void advance(std::chrono::nanoseconds by) {
        std::unique_lock guard(mutex_);
        const auto until = elapsed_ + by;
        while (!held_.empty() && std::get<0>(held_.begin()->first) <= until) {
            auto node = held_.extract(held_.begin());
            keys_.erase(std::get<1>(node.key()));
            elapsed_ = std::max(elapsed_, std::get<0>(node.key()));
            guard.unlock();
            node.mapped()();
            guard.lock();
        }
        elapsed_ = until;
    }

private:
    using Key = std::tuple<std::chrono::nanoseconds, TaskID>;  // due time, then posting order
    static constexpr TaskID heldBit = TaskID{1} << 63;

    GLibMainQueue glib_;
    std::mutex mutex_;
    bool holding_ = false;
    std::chrono::nanoseconds elapsed_{0};
    TaskID nextID_ = 1;
    std::map<Key, std::function<void()>> held_;
    std::map<TaskID, Key> keys_;
};

}  // namespace mirl::test
