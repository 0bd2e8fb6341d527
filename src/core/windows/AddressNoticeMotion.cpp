#include "core/windows/AddressNoticeMotion.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace mirl {

namespace {

constexpr double noticeBlur = 4;
constexpr double fieldDrop = 8;
constexpr double rowRise = -8;

}  // namespace

AddressNoticePose addressFieldPose(double shown, bool reduceMotion) {
    // A spring may pass its target: the opacity stays within 0…1, the motion may overshoot.
    const double faded = std::clamp(shown, 0.0, 1.0);
    if (reduceMotion) return {1 - faded, 0, 0};
    return {1 - faded, noticeBlur * faded, fieldDrop * shown};
}

AddressNoticePose addressNoticeRowPose(double shown, bool reduceMotion) {
    const double faded = std::clamp(shown, 0.0, 1.0);
    if (reduceMotion) return {faded, 0, 0};
    return {faded, noticeBlur * (1 - faded), rowRise * (1 - shown)};
}

AnimationCurve addressNoticeCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::easeOut(0.1) : AnimationCurve::spring(0.18, 1);
}

TextChangePose addressTextChangePose(double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    return {{1 - p, 0, 0}, {p, 0, 0}};
}

TextChangePose zoomNumberChangePose(double progress, bool grows, double lineHeight) {
    // The spring may pass its end a little: the roll follows it, the opacity stays in range.
    const double p = std::clamp(progress, 0.0, 1.0);
    const double height = std::isfinite(lineHeight) ? std::max(lineHeight, 0.0) : 0.0;
    const double direction = grows ? 1 : -1;
    return {{1 - p, 0, -direction * height * progress}, {p, 0, direction * height * (1 - progress)}};
}

AnimationCurve addressTextCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::immediate() : AnimationCurve::easeInOut(0.18);
}

AnimationCurve zoomNumberCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::immediate() : AnimationCurve::spring(0.22, 0.85);
}

std::optional<long long> zoomNoticePercent(const std::string& text) {
    std::string number;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.') number += c;
    if (number.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    // Beyond this a double no longer holds every whole number.
    if (std::abs(value) >= 9.0e15) return std::nullopt;
    return static_cast<long long>(std::trunc(value));
}

}  // namespace mirl
