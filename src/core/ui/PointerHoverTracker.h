#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/MainQueue.h"

namespace mirl {

// Decides whether the pointer is over each registered view by sampling all of them at once, and
// reports only changes: a view that leaves before one that enters, a newly registered view its
// first state, an unregistered view a last "outside". The views themselves answer the hover
// test (window order and activity, visibility, the pointer in their visible bounds); motion,
// window and menu events only ask for a new sample. Content that moves under a still pointer
// shows in a frame: while a sample could find something new, a drawn frame brings a sample
// (at most one per `sampleInterval`), and a hovered view is confirmed every `confirmInterval`.
// Nothing else wakes the program: a window that draws nothing and a pointer at rest cost
// nothing. Main thread only.
class PointerHoverTracker {
public:
    using Key = const void*;
    // What a view answers at a sample: none once the view is gone.
    struct Probe {
        bool inside = false;
        // The view sits in the active window.
        bool inActiveWindow = false;
        // The pointer lies on the view's window (or popover). Content that moves under a still
        // pointer can only change hover there, so the tracker follows frames only while this
        // holds for a view of the active window, or while a view is hovered.
        bool pointerInWindow = false;
    };
    using Test = std::function<std::optional<Probe>()>;
    using Changed = std::function<void(bool inside)>;

    static constexpr std::chrono::nanoseconds sampleInterval = std::chrono::nanoseconds(1'000'000'000 / 30);
    // How often a hovered view is confirmed while nothing moves: a pointer that left for the
    // desktop without a word from the toolkit still unlights it.
    static constexpr std::chrono::nanoseconds confirmInterval = std::chrono::milliseconds(500);

    explicit PointerHoverTracker(MainQueue& queue);
    ~PointerHoverTracker();
    PointerHoverTracker(const PointerHoverTracker&) = delete;
    PointerHoverTracker& operator=(const PointerHoverTracker&) = delete;

    // Registers a view, or gives a registered one a new callback and test; its reported state
    // stays.
    void registerView(Key view, Changed changed, Test test);
    // The view reports "outside" once more at the next sample unless it already is.
    void unregisterView(Key view);
    // Drops the view at once, retired or not, with no last report: its callbacks are about to
    // become invalid.
    void forgetView(Key view);
    bool isRegistered(Key view) const;
    // Asks for one sample on the next turn of the main queue; many requests make one sample.
    void setNeedsSample();
    // Samples now.
    void sample();
    // A window of the views drew a frame: content may have moved under the pointer.
    void frameDrawn();
    // While a menu is open, nothing is hovered. Menus are told apart by key, so a menu said
    // open (or closed) twice still counts once.
    void setMenuOpen(Key menu, bool open);
    bool menuOpen() const { return !openMenus_.empty(); }
    // Whether frames bring samples: the pointer lies on the active window of a view, or a view
    // is hovered, and no menu is up.
    bool sampling() const { return watching_; }

private:
    struct Target {
        Key view = nullptr;
        Changed changed;
        Test test;
        bool inside = false;
        bool initialized = false;
    };
    static void report(Target& target, bool inside);

    MainQueue& queue_;
    std::vector<Target> targets_;
    std::vector<Target> retired_;
    bool samplePending_ = false;
    std::vector<Key> openMenus_;
    bool watching_ = false;
    std::optional<MainQueue::TaskID> pending_;
    std::optional<MainQueue::TaskID> frameSample_;
    std::optional<MainQueue::TaskID> confirmation_;
};

}  // namespace mirl
