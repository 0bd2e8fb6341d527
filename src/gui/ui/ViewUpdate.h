#pragma once

#include <glibmm/main.h>
#include <sigc++/connection.h>

#include <functional>
#include <utility>

namespace mirl {

// The priority of work that views hand to a later turn of the main loop: above GTK's layout and
// drawing (G_PRIORITY_HIGH_IDLE + 10 and + 20), below input and timers. An idle callback at the
// default priority waits below redraw, so while frames keep coming (an animation drawn by a slow
// renderer, such as GL on a software driver) it would never run and the view would fall behind.
inline constexpr int viewUpdatePriority = Glib::PRIORITY_HIGH_IDLE;

// Runs `work` once on a later turn of the main loop, before the next frame is laid out and drawn.
inline void beforeNextFrame(const sigc::slot<void()>& work) {
    Glib::signal_idle().connect_once(work, viewUpdatePriority);
}

// The update of a view that model changes ask for: any number of requests between two runs make
// one run, on a later turn of the main loop and before the next frame, which reads the state once
// the model's whole operation has landed. Going away cancels a pending run.
class ViewUpdate {
public:
    explicit ViewUpdate(std::function<void()> update) : update_(std::move(update)) {}
    ~ViewUpdate() { idle_.disconnect(); }
    ViewUpdate(const ViewUpdate&) = delete;
    ViewUpdate& operator=(const ViewUpdate&) = delete;

    void schedule() {
        if (pending_) return;
        pending_ = true;
        idle_ = Glib::signal_idle().connect(
            [this] {
                // A request made by the update itself is a new run.
                pending_ = false;
                update_();
                return false;
            },
            viewUpdatePriority);
    }
    // Drops a pending run: the view has just updated by other means.
    void cancel() {
        pending_ = false;
        idle_.disconnect();
    }
    bool pending() const { return pending_; }

private:
    std::function<void()> update_;
    bool pending_ = false;
    sigc::connection idle_;
};

}  // namespace mirl
