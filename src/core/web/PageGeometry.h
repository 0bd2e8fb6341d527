#pragma once

#include <optional>
#include <string>

#include "core/base/Uuid.h"
#include "core/web/BrowserSplit.h"

namespace mirl {

struct PageRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PageRect&) const = default;
    bool empty() const { return !(width > 0 && height > 0); }
};

// Where a window shows its page, how the page moves when the sidebar comes and goes, and how
// a web view sits in its host.
namespace PageGeometry {

// The sidebar transition: its length, the curve, and when the page takes its final size.
constexpr double motionDuration = 0.3;
constexpr double contentLayoutDelay = 0.24;
constexpr double lateContentLayoutDelay = 0.5;
constexpr double blurEnd = 0.38;
constexpr double blurRadius = 3;

// The page rectangle in a container (top-left origin): `leading` from the leading edge,
// `edge` from the others, and `trailing` more kept free at the trailing side.
PageRect pageRect(double containerWidth, double containerHeight, double leading, double edge,
                  double trailing);

// Scale and offset that show a rectangle laid out at `to` where `from` was; identity for an
// empty `to`. Offsets are applied after scaling about the anchor (0…1 of the rectangle).
struct MotionTransform {
    double scaleX = 1, scaleY = 1, translateX = 0, translateY = 0;
    bool operator==(const MotionTransform&) const = default;
};
MotionTransform motionTransform(const PageRect& from, const PageRect& to, double anchorX = 0.5,
                                double anchorY = 0.5);
// The transform at `progress` (0…1 of the curve) of a motion from `from` to identity.
MotionTransform interpolate(const MotionTransform& from, double progress);

// A timing curve through (0, 0), (x1, y1), (x2, y2) and (1, 1) at progress `time`.
double cubicCurve(double x1, double y1, double x2, double y2, double time);
// The sidebar curve: a cubic Bézier with control points (0.22, 0.78) and (0.25, 1.0).
double sidebarCurve(double time);

struct ViewportMotionInput {
    bool animateNextLayout = false;
    bool moving = false;
    bool sizeChanged = false;
    bool reduceMotion = false;
    bool resizeTransition = true;
    PageRect current;
    PageRect target;
};
// Whether the page moves to its new rectangle with the transition, rather than at once.
bool animates(const ViewportMotionInput& input);

// The blur radius of the content at `elapsed` seconds into a motion that started at radius
// `startRadius` (up to 3 within the first fifth, held, and back to 0 by 0.38 s).
double blurRadiusAt(double elapsed, double startRadius);

// The web view's frame in a host: shortened at the top by the fallback inset, rounded up to
// whole device pixels. Empty when the host has no size.
PageRect webViewFrame(double hostWidth, double hostHeight, double fallbackInset, double scale);
// The strip along the host's top edge that lets clicks through to what lies behind the page.
double clickThroughBand(double fallbackInset, std::optional<double> configuredInset, double requestedInset);
// Whether a point `y` below the host's top edge falls in the band of a host `height` tall.
bool inClickThroughBand(double y, double height, double band);

// The window's page corner radius: 8 with an inset page, 0 in full screen, 16 otherwise.
double cornerRadius(double pageInset, bool fullscreen);
// What the viewport shows: the profile and the selected tab (after the colon, when any).
std::string contentID(const Uuid& profileID, const std::optional<Uuid>& tabID);

// The size the page area gives the web surface in a window content W × H.
struct ViewportSize {
    double width = 0, height = 0;
    bool operator==(const ViewportSize&) const = default;
};
ViewportSize surfaceViewport(double windowWidth, double windowHeight, double pageLeadingInset,
                             double pageInset, double sideWidth, bool findVisible, double topBarHeight);
// The surface's top inset: none under the find bar, else the top bar's height.
double surfaceTopInset(bool findVisible, double topBarHeight);
// The padding above a page that is not a web page keeping the bar clear by itself.
double pageTopPadding(bool sidebarPresented, bool findVisible, bool webPageWithAddress, double topBarHeight);
// "split:<left>:<right>" while a split shows, else "tab:<id>".
std::string surfaceIdentity(const std::optional<BrowserSplit>& activeSplit, const Uuid& tabID);
// The loading bar's width across a page `width` wide at `progress`.
double loadingBarWidth(double width, double progress);

}  // namespace PageGeometry

}  // namespace mirl
