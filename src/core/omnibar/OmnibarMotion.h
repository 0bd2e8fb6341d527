#pragma once

#include "core/base/AnimatedValue.h"

namespace mirl {

// The address bar's animations. Each curve becomes a jump while the user asks for less motion.
namespace OmnibarMotion {

// The card's height following its list, and the list fading in and out with it.
AnimationCurve listCurve(bool reduceMotion);
// The overlay fading in after its first frame, and out when the bar closes.
AnimationCurve overlayCurve(bool appearing, bool reduceMotion);
// The close control's cross-fade between its "escape" text and its glyph.
AnimationCurve closeHoverCurve(bool reduceMotion);
// The field's left edge starting to fade; the fade goes away at once.
AnimationCurve overflowFadeCurve(bool appearing, bool reduceMotion);

// The opacity of scrolled text at `position` within the fading strip (0 at the field's left
// edge, 1 where the text turns solid) while the fade stands at `strength` (0 none, 1 full).
double overflowFadeOpacity(double position, double strength);

}  // namespace OmnibarMotion

// The card's moving parts below its header: the card's height (the list's height follows from
// it) and the list's opacity. A list that leaves keeps its last rows while it fades and the card
// shrinks. Times are monotonic seconds.
class OmnibarListMotion {
public:
    // Follows the card's new layout.
    void follow(double panelHeight, bool showsList, double now, bool reduceMotion);
    // Stands at the layout at once: a new opening of the bar starts where it is.
    void jump(double panelHeight, bool showsList);

    double panelHeight(double now) const { return height_.value(now); }
    // The list's height drawn now: what the card has below its header, divider and footer.
    double listHeight(double now) const;
    double listOpacity(double now) const { return opacity_.value(now); }
    // The divider and the list are drawn: a list shows, or is still fading out.
    bool listShown(double now) const;
    bool animating(double now) const { return height_.animating(now) || opacity_.animating(now); }

private:
    AnimatedValue height_{86};
    AnimatedValue opacity_{0};
};

}  // namespace mirl
