#include "core/downloads/DownloadFeedback.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mirl {

namespace {

constexpr auto revealLength = std::chrono::milliseconds(1800);
constexpr auto revealSettle = std::chrono::milliseconds(280);

// The system's ease-in-ease-out curve, cubic Bézier (0.42, 0) (0.58, 1).
double easeInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto coordinate = [](double s, double p1, double p2) {
        return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
    };
    double low = 0, high = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (low + high) / 2;
        if (coordinate(s, 0.42, 0.58) < t)
            low = s;
        else
            high = s;
    }
    return coordinate(s, 0, 1);
}

// A linear key-frame track: `values` at `times` (shares of the duration).
template <std::size_t N>
double track(const double (&values)[N], const double (&times)[N], double share) {
    if (share <= times[0]) return values[0];
    for (std::size_t i = 1; i < N; ++i) {
        if (share <= times[i]) {
            double span = times[i] - times[i - 1];
            double part = span > 0 ? (share - times[i - 1]) / span : 1;
            return values[i - 1] + (values[i] - values[i - 1]) * part;
        }
    }
    return values[N - 1];
}

}  // namespace

DownloadFeedback::DownloadFeedback(MainQueue& queue, DownloadFeedbackWindow& window)
    : queue_(queue), window_(window) {}

DownloadFeedback::~DownloadFeedback() {
    lifetime_.end();
    for (auto& [id, task] : launches_) queue_.cancel(task);
    if (revealTask_) queue_.cancel(*revealTask_);
}

bool DownloadFeedback::hasFlightFor(const Uuid& profileID) const {
    return std::any_of(pendingFlights_.begin(), pendingFlights_.end(),
                       [&](const auto& entry) { return entry.second == profileID; });
}

void DownloadFeedback::launch(const std::optional<DownloadClickOrigin>& origin, const std::string& name,
                              const Uuid& profileID) {
    if (!window_.isOnScreen()) return;
    if (launches_.size() >= static_cast<std::size_t>(mostWaitingLaunches)) return;
    const Uuid flightID = Uuid::make();
    pendingFlights_[flightID] = profileID;

    bool revealedHere = false;
    if (!window_.sidebarPresented() && !window_.hoveredSidebar()) {
        window_.setHoveredSidebar(true);
        temporarilyRevealed_ = true;
        revealedHere = true;
    }
    if (temporarilyRevealed_) {
        if (revealTask_) queue_.cancel(*revealTask_);
        revealTask_ = queue_.postAfter(revealLength, [this, alive = lifetime_.weak()] {
            if (Lifetime<DownloadFeedback>::get(alive)) endReveal();
        });
    }
    auto fly = [this, flightID, origin, name, alive = lifetime_.weak()] {
        if (Lifetime<DownloadFeedback>::get(alive)) startFlight(flightID, origin, name);
    };
    // A sidebar that slides out first is in place before the target is measured.
    launches_[flightID] = revealedHere ? queue_.postAfter(revealSettle, fly) : queue_.post(fly);
    changed.emit();
}

void DownloadFeedback::startFlight(const Uuid& flightID, std::optional<DownloadClickOrigin> origin, std::string name) {
    launches_.erase(flightID);
    auto pending = pendingFlights_.find(flightID);
    if (pending == pendingFlights_.end()) return;
    const Uuid profileID = pending->second;
    if (!window_.isOnScreen() || window_.selectedProfileID() != profileID) {
        pendingFlights_.erase(pending);
        changed.emit();
        return;
    }
    if (!origin || !surface_ || !surface_->canReachTray()) {
        pendingFlights_.erase(pending);
        ++arrivals_;
        changed.emit();
        return;
    }
    surface_->fly(DownloadFlight{std::move(name), origin->screenX, origin->screenY, profileID},
                  [this, flightID, alive = lifetime_.weak()] {
                      if (Lifetime<DownloadFeedback>::get(alive)) land(flightID);
                  });
}

void DownloadFeedback::land(const Uuid& flightID) {
    auto pending = pendingFlights_.find(flightID);
    if (pending == pendingFlights_.end()) return;
    const Uuid profileID = pending->second;
    pendingFlights_.erase(pending);
    // A user who switched profiles meanwhile sees no bounce.
    if (window_.selectedProfileID() == profileID) ++arrivals_;
    changed.emit();
}

void DownloadFeedback::endReveal() {
    revealTask_.reset();
    temporarilyRevealed_ = false;
    if (!window_.isOnScreen() || window_.keepsSidebar()) return;
    window_.setHoveredSidebar(false);
}

void DownloadFeedback::addCompletion() {
    ++completions_;
    changed.emit();
}

void DownloadFeedback::tearDown() {
    for (auto& [id, task] : launches_) queue_.cancel(task);
    launches_.clear();
    pendingFlights_.clear();
    if (revealTask_) queue_.cancel(*revealTask_);
    revealTask_.reset();
    temporarilyRevealed_ = false;
    if (surface_) surface_->endFlights();
    changed.emit();
}

FlightPoint flightStart(FlightPoint click, const FlightBounds& bounds) {
    constexpr double inset = 18;
    auto hold = [](double value, double low, double high) { return std::min(std::max(value, low), high); };
    return {hold(click.x, bounds.x + inset, bounds.x + bounds.width - inset),
            hold(click.y, bounds.y + inset, bounds.y + bounds.height - inset)};
}

FlightPoint flightControlPoint(FlightPoint start, FlightPoint target, const FlightBounds& bounds) {
    double lift = std::clamp(0.24 * std::abs(target.x - start.x), 64.0, 180.0);
    return {(start.x + target.x) / 2, std::max(std::min(start.y, target.y) - lift, bounds.y + 24)};
}

FlightFrame flightFrame(FlightPoint start, FlightPoint control, FlightPoint target, double t) {
    const double share = std::clamp(t / flightDuration, 0.0, 1.0);
    const double s = easeInOut(share);
    FlightFrame frame;
    frame.position = {(1 - s) * (1 - s) * start.x + 2 * (1 - s) * s * control.x + s * s * target.x,
                      (1 - s) * (1 - s) * start.y + 2 * (1 - s) * s * control.y + s * s * target.y};
    static const double scales[] = {0.7, 1.12, 1, 0.2}, scaleTimes[] = {0, 0.18, 0.65, 1};
    static const double turns[] = {-0.18, 0.14, 0}, turnTimes[] = {0, 0.55, 1};
    static const double opacities[] = {0, 1, 1, 0}, opacityTimes[] = {0, 0.08, 0.86, 1};
    frame.scale = track(scales, scaleTimes, share);
    frame.rotation = track(turns, turnTimes, share);
    frame.opacity = track(opacities, opacityTimes, share);
    return frame;
}

}  // namespace mirl
