/*
 * Holds the arithmetic behind a window's transparency, the slider that sets a value from 0 to 1,
 * the window buttons and the blend between two surface paints. The functions keep no state between
 * calls. Thumb position and pointer value are inverses over the same track, so a change to the
 * track's insets must be made in both.
 */
#include "core/ui/WindowSurface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/Profile.h"
#include "core/ui/ChromePalette.h"

namespace mirl::WindowSurface {

double surfaceOpacity(double transparency, bool reduceTransparency) {
    if (reduceTransparency || !std::isfinite(transparency) || transparency < 0) return 1;
    // Full transparency still leaves an opacity of 0.28, and 0.5 gives 0.64.
    return 1 - 0.72 * std::min(transparency, 1.0);
}

bool translucent(std::optional<double> transparency, bool reduceTransparency) {
    if (reduceTransparency) return false;
    double value = transparency.value_or(0);
    return std::isfinite(value) && value > 0;
}

long long percent(double value) {
    if (!std::isfinite(value) || value < 0) return 0;
    return std::llround(std::min(value, 1.0) * 100);
}

double thumbCenterX(double value, double width) {
    double t = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    // The track keeps 22 points free at either end: at width 244 the span is 200, so 0.25 puts the
    // thumb at 22 + 50 = 72.
    double span = std::isfinite(width) ? std::max(width - 44, 1.0) : 1.0;
    return 22 + span * t;
}

double valueForPointer(double x, double width) {
    // The span is at least 1, so the division below never meets zero, however narrow the slider.
    double span = std::isfinite(width) ? std::max(width - 44, 1.0) : 1.0;
    double value = (x - 22) / span;
    if (!std::isfinite(x) || !std::isfinite(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

double step(double value, double delta) {
    double next = value + delta;
    return std::isfinite(next) ? std::clamp(next, 0.0, 1.0) : 0.0;
}

double valueForKey(double value, SliderKey key) {
    switch (key) {
        case SliderKey::left: return step(value, -keyStep);
        case SliderKey::right: return step(value, keyStep);
        case SliderKey::home: return 0;
        case SliderKey::end: return 1;
    }
    return value;
}

std::string accessibilityValue(double value) { return std::to_string(percent(value)) + " percent"; }

std::optional<double> publishedControlsCenter(double measured, double published) {
    if (!std::isfinite(measured) || measured < 8 || measured > 32) return std::nullopt;
    // A difference of 0.25 or less isn't reported, so small shifts don't lead to another update. A
    // published value that isn't finite skips this test and lets the measurement through.
    if (std::isfinite(published) && std::abs(measured - published) <= 0.25) return std::nullopt;
    return measured;
}

std::string leadingWindowButtons(std::string_view desktopLayout) {
    std::vector<std::string> buttons;
    std::string name;
    // Ends the name gathered so far: it is kept if it is one of the three known buttons and not a
    // repeat, and cleared either way for the next one.
    auto take = [&] {
        if ((name == "close" || name == "minimize" || name == "maximize") &&
            std::find(buttons.begin(), buttons.end(), name) == buttons.end())
            buttons.push_back(name);
        name.clear();
    };
    for (char c : desktopLayout) {
        // A colon ends a name just as a comma does, so both sides of the layout land in one list:
        // "close:minimize,maximize" gives "close,minimize,maximize:".
        if (c == ',' || c == ':') take();
        else if (c != ' ') name += c;
    }
    // The last name has no delimiter after it, so it is taken here.
    take();
    if (buttons.empty()) buttons.push_back("close");
    std::string layout;
    for (const auto& button : buttons) layout += (layout.empty() ? "" : ",") + button;
    return layout + ":";
}

bool controlEnabled(int index, const ControlState& state) {
    if (index == 0) return true;
    if (index == 1) return !state.fullscreen;
    if (index == 2) {
        if (!state.browserWindow || state.onboarding) return false;
        // A window that can't be resized has this control only while it is fullscreen.
        if (!state.resizable && !state.fullscreen) return false;
        if (state.fullscreenOnly) return state.fullscreen;
        return true;
    }
    return true;
}

AnimationCurve profileSwitchCurve() { return AnimationCurve::spring(0.22, 1); }

SurfacePaint surfacePaintBetween(const SurfacePaint& from, const SurfacePaint& to, double progress) {
    auto color = blendColor(from.color, progress, to.color);
    const double opacity = from.opacity + (to.opacity - from.opacity) * progress;
    // If the blend isn't finite, the target paint is used whole. Progress itself isn't limited, so
    // the opacity is clamped below.
    if (!color || !std::isfinite(opacity)) return to;
    return {*color, std::clamp(opacity, 0.0, 1.0)};
}

}  // namespace mirl::WindowSurface
