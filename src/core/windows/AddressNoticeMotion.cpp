#include "core/windows/AddressNoticeMotion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>
#include <utility>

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

namespace {

// The characters of a text with their byte offsets; a character is a lead byte and the
// continuation bytes after it, so no character is cut in two.
std::vector<std::pair<std::string, std::size_t>> charactersOf(const std::string& text) {
    std::vector<std::pair<std::string, std::size_t>> characters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && !characters.empty())
            characters.back().first += text[i];
        else
            characters.push_back({std::string(1, text[i]), i});
    }
    return characters;
}

}  // namespace

std::vector<NumberPlace> numberPlaces(const std::string& leaving, const std::string& coming) {
    const auto from = charactersOf(leaving), to = charactersOf(coming);
    const std::size_t count = std::max(from.size(), to.size());
    std::vector<NumberPlace> places(count);
    for (std::size_t i = 0; i < count; ++i) {
        NumberPlace& place = places[i];
        // Counted from the right: the units stand over the units.
        if (i + from.size() >= count) std::tie(place.leaving, place.leavingOffset) = from[i + from.size() - count];
        if (i + to.size() >= count) std::tie(place.coming, place.comingOffset) = to[i + to.size() - count];
    }
    return places;
}

double numberRightEdge(double progress, double leavingWidth, double comingWidth) {
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    const double from = std::isfinite(leavingWidth) ? std::max(leavingWidth, 0.0) : 0.0;
    const double to = std::isfinite(comingWidth) ? std::max(comingWidth, 0.0) : 0.0;
    return from + (to - from) * p;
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
