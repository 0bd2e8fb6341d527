#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"
#include "core/downloads/DownloadClickOrigin.h"

namespace mirl {

// One flight from a click to the tray button: the file's name (its type picks the icon), the
// press in window coordinates, the profile whose tint it takes.
struct DownloadFlight {
    std::string name;
    double x = 0;
    double y = 0;
    Uuid profileID;
};

// Where flights are drawn: an overlay over the window's content. It flies when it can reach
// the tray button and calls `landed` once, at once when it draws nothing.
class DownloadFlightSurface {
public:
    virtual ~DownloadFlightSurface() = default;
    // The tray button is there to land on (in this window, not hidden).
    virtual bool canReachTray() const = 0;
    virtual void fly(const DownloadFlight& flight, std::function<void()> landed) = 0;
    // Ends every flight drawn; their `landed` still runs.
    virtual void endFlights() = 0;
};

// The window's side of the feedback: whether it is on screen, which profile it shows, and its
// sidebar, which a flight slides out when it is hidden.
class DownloadFeedbackWindow {
public:
    virtual ~DownloadFeedbackWindow() = default;
    virtual bool isOnScreen() const = 0;
    virtual Uuid selectedProfileID() const = 0;
    // Shown docked (presented) or by hovering.
    virtual bool sidebarPresented() const = 0;
    virtual bool hoveredSidebar() const = 0;
    virtual void setHoveredSidebar(bool hovered) = 0;
    // The user keeps the sidebar shown, or the pointer rests over it: a reveal then stays.
    virtual bool keepsSidebar() const = 0;
};

// A window's download feedback: flights launched and still in the air, the arrivals that
// bounce the tray button and the completions that flash it. Lives as long as its window.
class DownloadFeedback {
public:
    static constexpr int mostWaitingLaunches = 8;

    DownloadFeedback(MainQueue& queue, DownloadFeedbackWindow& window);
    ~DownloadFeedback();
    DownloadFeedback(const DownloadFeedback&) = delete;
    DownloadFeedback& operator=(const DownloadFeedback&) = delete;

    // Fires after arrivals, completions or the flights in the air changed.
    sigc::signal<void()> changed;

    int arrivals() const { return arrivals_; }
    int completions() const { return completions_; }
    // Flights launched and not yet landed or dropped, by flight id, with their profile.
    const std::map<Uuid, Uuid>& pendingFlights() const { return pendingFlights_; }
    bool hasFlightFor(const Uuid& profileID) const;
    std::size_t waitingLaunches() const { return launches_.size(); }
    bool temporarilyRevealed() const { return temporarilyRevealed_; }

    // The overlay that draws the flights; none while the window shows none.
    void setSurface(DownloadFlightSurface* surface) { surface_ = surface; }
    DownloadFlightSurface* surface() const { return surface_; }

    // A started download's flight from `origin` to the tray button, for the window that shows
    // its profile. A hidden sidebar slides out for it and hides again 1.8 s after the last one.
    void launch(const std::optional<DownloadClickOrigin>& origin, const std::string& name, const Uuid& profileID);
    // A finished download of the shown profile.
    void addCompletion();
    // The window closes: no flight waits, none is drawn, none arrives.
    void tearDown();

private:
    void startFlight(const Uuid& flightID, std::optional<DownloadClickOrigin> origin, std::string name);
    void land(const Uuid& flightID);
    void endReveal();

    MainQueue& queue_;
    DownloadFeedbackWindow& window_;
    DownloadFlightSurface* surface_ = nullptr;
    int arrivals_ = 0;
    int completions_ = 0;
    std::map<Uuid, Uuid> pendingFlights_;
    std::map<Uuid, MainQueue::TaskID> launches_;
    std::optional<MainQueue::TaskID> revealTask_;
    bool temporarilyRevealed_ = false;
    Lifetime<DownloadFeedback> lifetime_{this};
};

// The flight's path: a quadratic curve from the click (held 18 points inside the overlay) up to
// the tray button, its control point lifted by 0.24 of the horizontal distance (64 to 180
// points) above the higher end and kept 24 points below the top.
struct FlightPoint {
    double x = 0;
    double y = 0;
    bool operator==(const FlightPoint&) const = default;
};
struct FlightBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
FlightPoint flightStart(FlightPoint click, const FlightBounds& bounds);
FlightPoint flightControlPoint(FlightPoint start, FlightPoint target, const FlightBounds& bounds);

// The traveller at `t` seconds into its 0.72-second flight: where it is, how large, how tilted
// and how opaque.
struct FlightFrame {
    FlightPoint position;
    double scale = 1;
    double rotation = 0;
    double opacity = 0;
};
inline constexpr double flightDuration = 0.72;
FlightFrame flightFrame(FlightPoint start, FlightPoint control, FlightPoint target, double t);

}  // namespace mirl
