/*
 * Picks the notice the floating card may show and works out the card's size, corner, fill and
 * movement from plain numbers, keeping no state of its own. An animation starts in begin, which
 * turns the pose on screen into a Motion; Motion::at then gives the pose for an elapsed time,
 * eased by spring.
 */
#include "core/windows/NoticeToast.h"

#include <algorithm>
#include <cmath>

namespace mirl::NoticeToast {

std::optional<BrowserNotice> shownNotice(const std::optional<BrowserNotice>& notice, bool enabled,
                                         bool topBarVisible, bool sidebarVisible) {
    if (!notice || !enabled || topBarVisible) return std::nullopt;
    if (isAddressFieldNotice(*notice) && sidebarVisible) return std::nullopt;
    return notice;
}

CardSize measure(double naturalTextWidth, const std::function<double(double width)>& heightForWidth,
                 bool hasAction) {
    CardSize size;
    // The 4 points of slack added here come off again before the height is asked for. A natural
    // width of 100.2 gives a text width of 105, wrapped at 101; with a height of 15.3 and no
    // action the card is 176 by 32.
    double natural = std::isfinite(naturalTextWidth) ? std::ceil(naturalTextWidth) + 4 : maximumTextWidth;
    size.textWidth = std::min(std::max(natural, hasAction ? actionTextWidth : 1.0), maximumTextWidth);
    double height = heightForWidth ? heightForWidth(std::max(size.textWidth - 4, 1.0)) : 0;
    size.textHeight = std::isfinite(height) ? std::ceil(std::max(height, 0.0)) : 0;
    size.width = size.textWidth + 71;
    size.height = std::max(32.0, size.textHeight + 16) + (hasAction ? 27 : 0);
    return size;
}

double fillAlpha(double transparency, bool reduceTransparency) {
    // Below the clamp every value, −∞ too, gives the clearest fill; only +∞ past it (and a value
    // that is no number at all) draws the card solid.
    if (reduceTransparency || std::isnan(transparency)) return 1;
    double x = std::max(transparency, 0.65);
    if (std::isinf(x)) return 1;
    return 1 - 0.72 * std::min(x, 1.0);
}

Origin origin(double areaWidth, double trailingInset, double cardWidth, double topInset, double offset) {
    return Origin{std::max(0.0, areaWidth - trailingInset - cardWidth), topInset + offset};
}

double spring(double time, double duration) {
    if (!(duration > 0) || !std::isfinite(time)) return 1;
    if (time <= 0) return 0;
    // Critically damped: the response is the duration.
    double omega = 2 * M_PI / duration;
    return 1 - (1 + omega * time) * std::exp(-omega * time);
}

Pose Motion::at(double elapsed, bool* finished) const {
    double progress = duration > 0 ? elapsed / duration : 1;
    // A negative or non-finite elapsed time counts as the start, so even an infinite one does not
    // finish the motion.
    if (!std::isfinite(progress) || progress < 0) progress = 0;
    progress = std::min(progress, 1.0);
    if (finished) *finished = progress >= 1;
    // The spring reaches only about 0.986 at its full duration, so the end is set to exactly 1.
    // Begin relies on this when it compares the opacity with 1.
    double eased = reduceMotion ? progress : (progress >= 1 ? 1 : spring(duration * progress, duration));
    Pose pose;
    pose.opacity = start.opacity + eased * (target.opacity - start.opacity);
    if (reduceMotion) return pose;
    pose.offset = start.offset + eased * (target.offset - start.offset);
    // Blur runs on its own 0.1-second cubic ease-out: from 4 to 0, it is down to 0.5 after 0.05
    // seconds.
    double u = std::isfinite(elapsed) ? elapsed / 0.1 : 0;
    double settled = u < 0 ? 0 : 1 - std::pow(1 - std::min(u, 1.0), 3);
    pose.blur = std::max(0.0, start.blur + settled * (target.blur - start.blur));
    return pose;
}

Motion begin(bool visible, bool update, Pose current, bool hidden, bool reduceMotion) {
    if (visible && update) {
        current.opacity = 0.55;
        current.blur = reduceMotion ? 0 : 3;
    } else if (visible && (current.opacity == 1 || hidden)) {
        // A card caught halfway through fading skips this reset and continues from its current
        // pose, which avoids a jump.
        current = Pose{reduceMotion ? 0.0 : -8.0, 0, reduceMotion ? 0.0 : 4.0};
    }
    Motion motion;
    motion.reduceMotion = reduceMotion;
    motion.start = Pose{current.offset, current.opacity, reduceMotion ? 0 : current.blur};
    motion.target = Pose{visible || reduceMotion ? 0.0 : -8.0, visible ? 1.0 : 0.0,
                         visible || reduceMotion ? 0.0 : 4.0};
    motion.duration = reduceMotion ? 0.1 : (visible ? 0.18 : 0.16);
    return motion;
}

}  // namespace mirl::NoticeToast
