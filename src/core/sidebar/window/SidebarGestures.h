#pragma once

#include <functional>
#include <limits>
#include <optional>

#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/QuietTimer.h"
#include "core/sidebar/TrayContent.h"

namespace mirl {

class OmnibarState;
class ProfileSwitchState;
class TabListState;
class WindowContext;

// Where a precise scroll stands in the fingers' gesture. Wheels have no phase.
enum class ScrollPhase { none, mayBegin, began, changed, ended, cancelled };

// One scroll over the window, as the sidebar's gesture handling takes it.
struct SidebarScroll {
    double dx = 0, dy = 0;
    // Deltas in points from a touchpad; a wheel's notches otherwise.
    bool precise = false;
    ScrollPhase phase = ScrollPhase::none;
    // A scroll that goes on after the fingers lifted.
    bool momentum = false;
    bool shift = false;
    // Seconds, on any steady clock.
    double time = 0;
    // Where, in the sidebar's coordinates (y grows downwards).
    double x = 0, y = 0;
};

// A horizontal two-finger swipe that moves the window to another profile.
struct SidebarProfileGesture {
    bool active = false;
    // Judged vertical: ignored until the next gesture begins.
    bool rejected = false;
    // Judged horizontal: drives the swipe.
    bool captured = false;
    double horizontal = 0, vertical = 0;
};

// A two-finger swipe over the open tray that moves it to another section.
struct TraySectionSwipe {
    bool active = false;
    bool captured = false;
    bool rejected = false;
    double x = 0, y = 0;
    // Smoothed speed, of the opposite sign of the deltas.
    double velocity = 0;
    std::optional<double> lastTime;
};

// The Shift-wheel switch's memory of recent notches.
struct SidebarMouseScroll {
    double accumulated = 0;
    double lastEvent = -std::numeric_limits<double>::infinity();
    double lastSwitch = -std::numeric_limits<double>::infinity();
};

// Turns scrolls over the sidebar into profile switches and tray section moves, closes the
// address bar on a click into the sidebar and lets Escape abandon a tab drag. The sidebar
// gives it its size, the tray's state and area; it publishes the swipes' progress on the
// window (`profileSwitch.swipeDistance`, `profileSwitch.resistance`, `traySwipeDistance`). Main thread only.
class SidebarGestures {
public:
    struct Area {
        double x = 0, y = 0, width = 0, height = 0;
        bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    };
    // The sidebar's tray as the gestures see it. Without `section`, the sidebar has no tray.
    struct Tray {
        std::function<std::optional<TraySection>()> section;
        // Settles the tray on a section; `animated` is false for the wheel's steps.
        std::function<void(TraySection, bool animated)> setSection;
        // 1 when the tray is fully open.
        double progress = 0;
        // The tray's area, in the sidebar's coordinates, once laid out.
        std::optional<Area> anchor;
    };

    static constexpr double profileCaptureDistance = 12;
    static constexpr double trayCaptureDistance = 8;
    static constexpr double switchFraction = 0.42;
    static constexpr double wheelGap = 0.3;
    static constexpr double wheelSwitchPause = 0.28;
    static constexpr double quickSwitch = 0.24;

    // The parts of the window the gestures read and move, and the window operations they start.
    struct Window {
        WindowContext& context;
        OmnibarState& omnibar;
        TabListState& tabList;
        ProfileSwitchState& profileSwitch;
        Published<double>& traySwipeDistance;
        // Shows the profile `offset` places away.
        std::function<void(int offset, bool animated)> switchProfile;
    };

    SidebarGestures(Window window, MainQueue& queue);
    ~SidebarGestures();
    SidebarGestures(const SidebarGestures&) = delete;
    SidebarGestures& operator=(const SidebarGestures&) = delete;

    Tray tray;
    // With it on, swipes publish no live distances.
    bool reduceMotion = false;
    // The sidebar's size.
    void setBounds(double width, double height);

    // A scroll; `inside` tells whether it lies over the sidebar. Answers whether it is taken
    // (the sidebar's list must not scroll with it).
    bool scroll(const SidebarScroll& event, bool inside);
    // A primary press anywhere in the window; the one inside the sidebar closes the address bar.
    void pressed(bool inside);
    // Escape anywhere in the window; the key still goes on to the rest of the window.
    void escape();
    // The sidebar was put into a window or taken out of it: half-done swipes are forgotten and
    // the swipe values nothing changes in this turn are cleared on the next.
    void moved();

    const SidebarProfileGesture& profileGesture() const { return gesture_; }
    const TraySectionSwipe& traySwipe() const { return traySwipe_; }
    bool swipingTray() const { return swipingTray_; }

private:
    bool wheel(const SidebarScroll& event, bool inside, int index, int count);
    bool traySwipeStep(const SidebarScroll& event, int index, int count);
    bool profileSwipeStep(const SidebarScroll& event, bool inside, int index, int count);
    bool inTrayZone(const SidebarScroll& event, bool inside) const;
    void runProfileReset();

    Window window_;
    MainQueue& queue_;
    double width_ = 0, height_ = 0;
    SidebarProfileGesture gesture_;
    double profileSwipeStartedAt_ = 0;
    TraySectionSwipe traySwipe_;
    SidebarMouseScroll mouseScroll_;
    bool swipingTray_ = false;
    std::optional<MainQueue::TaskID> profileReset_;
    std::function<void()> pendingReset_;
};

// Gives the precise scrolls of a toolkit that may not tell where a gesture begins and ends
// their phases: the first scroll after a pause begins a gesture, and a gesture that gets no
// scroll for `quiet` seconds ends, through `ended`, as if the fingers had lifted.
class ScrollPhaseTracker {
public:
    static constexpr double quiet = 0.15;

    ScrollPhaseTracker(MainQueue& queue, std::function<void()> ended);
    ScrollPhaseTracker(const ScrollPhaseTracker&) = delete;
    ScrollPhaseTracker& operator=(const ScrollPhaseTracker&) = delete;

    // The phase of a precise scroll that came without one; keeps the gesture alive.
    ScrollPhase next();
    // The toolkit reported the end itself (or the gesture was ended otherwise).
    void finish();
    bool running() const { return running_; }

private:
    std::function<void()> ended_;
    bool running_ = false;
    QuietTimer quiet_;
};

}  // namespace mirl
