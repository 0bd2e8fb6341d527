/*
 * Holds the rules for the still picture and no state, so the caller passes in everything it knows.
 * `schedulesPicture` and `captureStep` gate the taking, and `piecesMakePicture` accepts the
 * result. For a picture meant for a running transition, `adoption` settles its fate, then
 * `fadeTiming` and `fadeOpacity` drive it. `keptPictureValid` and `inputInvalidates` tell when a
 * kept one no longer serves.
 */
#include "core/web/PagePictures.h"

#include <algorithm>
#include <cmath>

#include "core/web/PageGeometry.h"

namespace mirl::PagePictures {

namespace {

// Equals `PageGeometry::blurEnd`; the fade is to end with the blur, so change both together.
constexpr double fadeEnd = 0.38;
constexpr double shortestFade = 0.08;
constexpr double fadeIn = 0.04;
constexpr double contentLayoutDelay = 0.24;
constexpr double shortestContentLayout = 0.06;

}  // namespace

std::vector<std::optional<std::string>> addresses(const std::vector<ShownPage>& pages) {
    std::vector<std::optional<std::string>> result;
    result.reserve(pages.size());
    for (const auto& page : pages) result.push_back(page.address);
    return result;
}

bool keptPictureValid(const KeptPicture& kept, int width, int height, const std::vector<ShownPage>& shown,
                      const std::vector<std::uintptr_t>& observed) {
    if (kept.width != width || kept.height != height) return false;
    // The size comparison must come first, since the loop indexes `observed` by positions in
    // `shown`.
    if (shown.size() != observed.size() || kept.addresses != addresses(shown)) return false;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].identity != observed[i] || shown[i].loading) return false;
    return true;
}

bool schedulesPicture(const ScheduleInput& input) {
    if (input.moving || input.transitionCapture || input.waitingForPicture || !input.resizeTransition ||
        input.reduceMotion || !input.windowVisible)
        return false;
    // Only size and addresses count here, not identity or loading as in `keptPictureValid`.
    if (input.kept && input.kept->width == input.width && input.kept->height == input.height &&
        input.kept->addresses == addresses(input.shown))
        return false;
    return true;
}

CaptureStep captureStep(bool forTransition, bool moving, bool waitingForPicture, const std::vector<ShownPage>& shown) {
    // A transition's own picture may be taken during the motion, but never while another is
    // pending.
    if ((!forTransition && moving) || waitingForPicture) return CaptureStep::stop;
    if (shown.empty()) return CaptureStep::background;
    if (std::any_of(shown.begin(), shown.end(), [](const ShownPage& page) { return page.loading; }))
        return CaptureStep::waitForLoad;
    return CaptureStep::withPages;
}

bool piecesMakePicture(bool forTransition, bool moving, bool sameSize, std::size_t pieces, std::size_t pages,
                       bool sameAddresses) {
    return (forTransition || !moving) && sameSize && pieces == pages && sameAddresses;
}

Adoption adoption(bool transitionCapture, double sinceMotionStart, bool pictureShowing) {
    if (!transitionCapture) return Adoption::ignore;
    // Negated so that NaN also counts as too late; exactly 0.3 s does as well.
    if (!(sinceMotionStart < adoptionLimit)) return Adoption::tooLate;
    return pictureShowing ? Adoption::retry : Adoption::show;
}

double contentLayoutDelayAfterAdoption(double sinceMotionStart) {
    if (!std::isfinite(sinceMotionStart)) return shortestContentLayout;
    // Shown at 0.1 s, the layout follows 0.14 s later; from 0.18 s on, the 0.06 s minimum applies.
    return std::max(contentLayoutDelay - sinceMotionStart, shortestContentLayout);
}

int composedWidth(int width) { return std::clamp(width, 0, snapshotWidthLimit); }

Fade fadeTiming(double sinceMotionStart) {
    if (!std::isfinite(sinceMotionStart) || sinceMotionStart < 0) return Fade{fadeEnd, 0.3};
    // Starting 0.1 s in leaves 0.28 s, 0.20 of it held. At 0.35 s only 0.03 s remains, so the
    // shortest fade runs past the blur's end with no hold.
    double rest = fadeEnd - sinceMotionStart;
    if (rest >= shortestFade) return Fade{rest, std::max(rest - shortestFade, 0.0)};
    return Fade{shortestFade, 0};
}

double fadeOpacity(const Fade& fade, double from, double t) {
    if (!(fade.duration > 0) || !std::isfinite(t)) return 0;
    if (t <= 0) return from;
    if (t >= fade.duration) return 0;
    double hold = std::clamp(fade.hold, 0.0, fade.duration);
    // With no hold this is 0, and the next branch is skipped, so `t / opaque` never divides by
    // zero.
    double opaque = std::min(fadeIn, hold);
    if (t < opaque) return from + (1 - from) * PageGeometry::cubicCurve(0, 0, 0.58, 1, t / opaque);
    if (t < hold) return 1;
    return 1 - PageGeometry::cubicCurve(0.42, 0, 0.58, 1, (t - hold) / (fade.duration - hold));
}

bool inputInvalidates(const InputEvent& event) {
    // Keys are judged by focus alone, other events by position alone.
    if (event.key) return !event.control && event.focusInPage;
    return event.insidePage;
}

}  // namespace mirl::PagePictures
