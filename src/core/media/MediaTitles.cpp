/*
 * Computes how a long title scrolls and how its box clips and fades it. Both functions keep no
 * state, so the caller supplies the elapsed time and passes the offset on.
 */
#include "core/media/MediaTitles.h"

#include <algorithm>
#include <cmath>

namespace mirl {

double marqueeOffset(double elapsed, double overflow) {
    if (!std::isfinite(elapsed) || !std::isfinite(overflow) || std::signbit(overflow)) return 0;
    constexpr double speed = 18, hold = 3;
    const double travel = overflow / speed;
    // An overflow of 36 takes 2 s each way, a cycle of 10 s: at 4 s the offset is 18, from 5 to 8
    // s it is 36, and at 9 s it is 18 again.
    const double cycle = 2 * travel + 2 * hold;
    const double phase = std::fmod(std::max(elapsed, 0.0), cycle);
    if (phase < hold) return 0;
    if (phase < hold + travel) return (phase - hold) * speed;
    if (phase < 2 * hold + travel) return overflow;
    return std::max(0.0, overflow - (phase - 2 * hold - travel) * speed);
}

TitleViewportLook titleViewportLook(double textWidth, double width, double height, double offset,
                                    double fadeWidth, double trailingInset) {
    TitleViewportLook look;
    look.width = std::max(width, 0.0);
    look.height = std::max(height, 0.0);
    // At most a third of the box, so two fades leave the middle clear: a box 24 wide gets fades of
    // 8, not 12.
    look.fade = width < 0 ? 0 : std::min(look.width / 3, std::max(fadeWidth, 0.0));
    look.shift = std::max(offset, 0.0);
    look.leadingFade = offset > 0.5;
    // A 120-wide text in a 100-wide box with an inset of 26 fades while more than 74.5 remains: at
    // a shift of 40, but not at 46.
    look.trailingFade = textWidth - look.shift > width - trailingInset + 0.5;
    look.hiddenStrip = std::max(trailingInset, 0.0);
    return look;
}

}  // namespace mirl
