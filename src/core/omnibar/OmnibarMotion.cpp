/*
 * Picks a curve for each address bar animation and moves the card's height and the list's opacity
 * together on one of them. `follow` retargets both values and `jump` sets them outright. The
 * list's height is not stored: it comes from the animated card height, so the two stay in step.
 */
#include "core/omnibar/OmnibarMotion.h"

#include <algorithm>

namespace mirl {

namespace OmnibarMotion {

AnimationCurve listCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::immediate() : AnimationCurve::easeOut(0.18);
}

AnimationCurve overlayCurve(bool appearing, bool reduceMotion) {
    if (reduceMotion) return AnimationCurve::immediate();
    return AnimationCurve::easeOut(appearing ? 0.1 : 0.16);
}

AnimationCurve closeHoverCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::immediate() : AnimationCurve::easeOut(0.12);
}

AnimationCurve overflowFadeCurve(bool appearing, bool reduceMotion) {
    return appearing && !reduceMotion ? AnimationCurve::easeInOut(0.16) : AnimationCurve::immediate();
}

double overflowFadeOpacity(double position, double strength) {
    // Strength 0.5 at position 0 gives 1 - 0.5 * 1 = 0.5; position 1 gives 1.
    return 1 - std::clamp(strength, 0.0, 1.0) * (1 - std::clamp(position, 0.0, 1.0));
}

}  // namespace OmnibarMotion

namespace {

// The header and the footer; a list adds its divider and its own height.
constexpr double cardWithoutList = 86;
constexpr double dividerHeight = 1;

}  // namespace

void OmnibarListMotion::follow(double panelHeight, bool showsList, double now, bool reduceMotion) {
    const auto curve = OmnibarMotion::listCurve(reduceMotion);
    // An unchanged target is left alone, so a repeated call does not restart a running animation.
    if (panelHeight != height_.target()) height_.animate(panelHeight, curve, now);
    const double opacity = showsList ? 1 : 0;
    if (opacity != opacity_.target()) opacity_.animate(opacity, curve, now);
}

void OmnibarListMotion::jump(double panelHeight, bool showsList) {
    height_.set(panelHeight);
    opacity_.set(showsList ? 1 : 0);
}

double OmnibarListMotion::listHeight(double now) const {
    if (!listShown(now)) return 0;
    return std::max(height_.value(now) - cardWithoutList - dividerHeight, 0.0);
}

bool OmnibarListMotion::listShown(double now) const {
    // The target is already 0 during a fade-out, so the running animation keeps the list shown
    // until it ends.
    return opacity_.target() > 0 || opacity_.animating(now);
}

}  // namespace mirl
