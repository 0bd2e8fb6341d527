#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/AnimatedValue.h"
#include "core/base/RgbaColor.h"

namespace mirl {

// The see-through window: the surface painted from the profile's transparency, the slider
// that sets it, and the chrome that follows it.
namespace WindowSurface {

// The opacity of the tint over the blur: 1 (solid) for 0, reduced transparency or a value that
// is not a finite number above 0; down to 0.28.
double surfaceOpacity(double transparency, bool reduceTransparency);
// Whether the window is see-through at all.
bool translucent(std::optional<double> transparency, bool reduceTransparency);

// The slider: its percentage, its thumb, and values from the pointer and the keys.
long long percent(double value);
double thumbCenterX(double value, double width);
double valueForPointer(double x, double width);
double step(double value, double delta);
enum class SliderKey { left, right, home, end };
constexpr double keyStep = 0.025;
double valueForKey(double value, SliderKey key);
std::string accessibilityValue(double value);

// The centre of the window controls measured from the top of the content, published only when
// it is between 8 and 32 and moved more than a quarter point; none keeps the published one.
std::optional<double> publishedControlsCenter(double measured, double published);

// How the surface moves to another profile's colour and opacity: a spring with no bounce.
AnimationCurve profileSwitchCurve();
// The surface `progress` of the way from one colour and opacity to another; the target when
// either is not finite.
struct SurfacePaint {
    RgbaColor color;
    double opacity = 1;
};
SurfacePaint surfacePaintBetween(const SurfacePaint& from, const SurfacePaint& to, double progress);

// The window's buttons for the toolkit, all at the leading side, in the order the desktop's
// button layout gives them ("menu:minimize,maximize,close" gives "minimize,maximize,close:"):
// close, minimise and maximise only, each once; a layout without any gives the close button.
std::string leadingWindowButtons(std::string_view desktopLayout);

// Whether a window control is enabled: close always; minimise outside full screen; the third
// (full screen) only on a resizable browser window or in full screen, never during the
// onboarding, and in full-screen-only mode only in full screen.
struct ControlState {
    bool fullscreen = false;
    bool browserWindow = true;
    bool onboarding = false;
    bool resizable = true;
    bool fullscreenOnly = false;
};
bool controlEnabled(int index, const ControlState& state);

}  // namespace WindowSurface

}  // namespace mirl
