/*
 * Stateless arithmetic for placing and moving the page: results depend on the arguments alone, so
 * calls need no set order. For a motion, `motionTransform` turns two rectangles into a starting
 * transform and `interpolate` takes it to identity; `cubicCurve` supplies eased progress. The rest
 * sizes the web view and surface and builds identity strings. Sizes are floored at zero, so a
 * small window gives an empty rectangle rather than a negative one.
 */
#include "core/web/PageGeometry.h"

#include <algorithm>
#include <cmath>

namespace mirl::PageGeometry {

// `edge` counts once across, because `leading` replaces it on that side, but twice down: 1000 ×
// 700 with leading 200, edge 8 and trailing 0 gives 792 × 684 at (200, 8).
PageRect pageRect(double containerWidth, double containerHeight, double leading, double edge, double trailing) {
    return PageRect{leading, edge, std::max(0.0, containerWidth - leading - edge - trailing),
                    std::max(0.0, containerHeight - 2 * edge)};
}

MotionTransform motionTransform(const PageRect& from, const PageRect& to, double anchorX, double anchorY) {
    // Keeps the divisions below from dividing by zero.
    if (to.empty()) return {};
    // The anchor term undoes the shift that scaling about the anchor causes. From x 200, width 800
    // to x 0, width 1000 at anchor 0.5: scale 0.8, offset -100 + 200 = 100.
    return MotionTransform{from.width / to.width, from.height / to.height,
                           (from.width - to.width) * anchorX + (from.x - to.x),
                           (from.height - to.height) * anchorY + (from.y - to.y)};
}

MotionTransform interpolate(const MotionTransform& from, double progress) {
    // Non-finite progress counts as finished, so the page ends in place.
    double p = std::clamp(std::isfinite(progress) ? progress : 1.0, 0.0, 1.0);
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return MotionTransform{mix(from.scaleX, 1), mix(from.scaleY, 1), mix(from.translateX, 0),
                           mix(from.translateY, 0)};
}

double cubicCurve(double x1, double y1, double x2, double y2, double time) {
    if (!std::isfinite(time) || time <= 0) return 0;
    if (time >= 1) return 1;
    auto bezier = [](double t, double a, double b) {
        double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // x(t) rises monotonically for control points within 0…1: bisect for the parameter.
    double low = 0, high = 1, t = time;
    // Forty halvings narrow the parameter to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        t = (low + high) / 2;
        if (bezier(t, x1, x2) < time) low = t;
        else high = t;
    }
    return bezier(t, y1, y2);
}

double sidebarCurve(double time) { return cubicCurve(0.22, 0.78, 0.25, 1.0, time); }

bool animates(const ViewportMotionInput& input) {
    if (!(input.animateNextLayout || input.moving)) return false;
    if (input.sizeChanged || input.reduceMotion || !input.resizeTransition) return false;
    // Without a current rectangle there is nothing to move from.
    if (input.current.empty()) return false;
    return !(input.current == input.target);
}

double blurRadiusAt(double elapsed, double startRadius) {
    if (!std::isfinite(elapsed) || elapsed < 0) return std::isfinite(startRadius) ? startRadius : 0;
    double duration = blurEnd;
    double firstKey = 0.2;
    if (elapsed >= blurEnd) return 0;
    double t = elapsed / duration;
    double start = std::isfinite(startRadius) ? startRadius : 0;
    if (t < firstKey) return start + (blurRadius - start) * (t / firstKey);
    // Fractions of 0.38 s: the rise ends at 0.076 s and the fall starts at 0.30 s, so 0.34 s is
    // halfway down, radius 1.5.
    double release = 1 - 0.08 / duration;
    if (t < release) return blurRadius;
    return blurRadius * (1 - (t - release) / (1 - release));
}

PageRect webViewFrame(double hostWidth, double hostHeight, double fallbackInset, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    // Width 100.3 at scale 2 becomes 201 device pixels, 100.5 units.
    double width = std::ceil(hostWidth * scale) / scale;
    double height = std::ceil(std::max(hostHeight - fallbackInset, 0.0) * scale) / scale;
    if (!(width > 0 && height > 0)) return {};
    return PageRect{0, hostHeight - std::max(hostHeight - fallbackInset, 0.0), width, height};
}

double clickThroughBand(double fallbackInset, std::optional<double> configuredInset, double requestedInset) {
    // A configured inset replaces the requested one even when it is 0, yet the band never gets
    // thinner than the fallback.
    return std::max(fallbackInset, configuredInset.value_or(requestedInset));
}

bool inClickThroughBand(double y, double height, double band) {
    return band > 0 && y >= 0 && y <= height && y < band;
}

double cornerRadius(double pageInset, bool fullscreen) {
    // An inset page keeps its radius in full screen too.
    if (pageInset > 0) return 8;
    return fullscreen ? 0 : 16;
}

std::string contentID(const Uuid& profileID, const std::optional<Uuid>& tabID) {
    return profileID.toString() + ":" + (tabID ? tabID->toString() : "");
}

ViewportSize surfaceViewport(double windowWidth, double windowHeight, double pageLeadingInset, double pageInset,
                             double sideWidth, bool findVisible, double topBarHeight) {
    // The find bar's height includes the top bar's. While it is hidden nothing is taken off here,
    // and `surfaceTopInset` reports the top bar instead.
    double findHeight = findVisible ? topBarHeight + 34 : 0;
    return ViewportSize{std::max(0.0, windowWidth - pageLeadingInset - pageInset - sideWidth),
                        std::max(0.0, windowHeight - 2 * pageInset - findHeight)};
}

double surfaceTopInset(bool findVisible, double topBarHeight) { return findVisible ? 0 : topBarHeight; }

double pageTopPadding(bool sidebarPresented, bool findVisible, bool webPageWithAddress, double topBarHeight) {
    if (sidebarPresented || findVisible || webPageWithAddress) return 0;
    return topBarHeight;
}

std::string surfaceIdentity(const std::optional<BrowserSplit>& activeSplit, const Uuid& tabID) {
    // Left and right order matters: swapping the sides gives another identity.
    if (activeSplit) return "split:" + activeSplit->left.toString() + ":" + activeSplit->right.toString();
    return "tab:" + tabID.toString();
}

double loadingBarWidth(double width, double progress) {
    double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    return std::max(4.0, width * p);
}

}  // namespace mirl::PageGeometry
