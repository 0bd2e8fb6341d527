#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/AnimatedValue.h"

namespace mirl {

// How a layer of an address field looks while a notice comes in or goes: its opacity, blur
// radius and vertical offset in points.
struct AddressNoticePose {
    double opacity = 1;
    double blur = 0;
    double offsetY = 0;
};

// The wrapped field at `shown` (0: no notice, 1: a notice on show): it fades, blurs and slides
// down out of the way; with reduced motion it only fades.
AddressNoticePose addressFieldPose(double shown, bool reduceMotion);
// The notice row at `shown`: it comes from above, blurred and clear, into place; with reduced
// motion it only fades.
AddressNoticePose addressNoticeRowPose(double shown, bool reduceMotion);
// The curve of both layers: a spring with no bounce, or a short ease out with reduced motion.
AnimationCurve addressNoticeCurve(bool reduceMotion);

// A notice's text changed in place, at `progress` (0: the old text, 1: the new one): how the
// leaving and the coming text look. A plain text cross-fades where it stands; a number rolls, the
// new one coming from below as it grows (from above as it shrinks) by `lineHeight`.
struct TextChangePose {
    AddressNoticePose leaving;
    AddressNoticePose coming;
};
TextChangePose addressTextChangePose(double progress);
TextChangePose zoomNumberChangePose(double progress, bool grows, double lineHeight);
// Their curves: an ease in and out for the text, a slightly bouncing spring for the number;
// none with reduced motion.
AnimationCurve addressTextCurve(bool reduceMotion);
AnimationCurve zoomNumberCurve(bool reduceMotion);

// One place of a number that changed in place, the places aligned at the right as digits are:
// the character that leaves it and the one that comes, either empty where the shorter number has
// no such place, and the byte offsets of each in its text. Only a place whose characters differ
// rolls; the others stand still.
struct NumberPlace {
    std::string leaving;
    std::string coming;
    std::size_t leavingOffset = 0;
    std::size_t comingOffset = 0;
    bool rolls() const { return leaving != coming; }
};
std::vector<NumberPlace> numberPlaces(const std::string& leaving, const std::string& coming);
// Where the changing number's right edge stands at `progress`, from the end of the leaving text
// to the end of the coming one (widths in points), so that a number that gains or loses a digit
// slides along with the roll rather than jumping.
double numberRightEdge(double progress, double leavingWidth, double comingWidth);

// The percentage a zoom notice names ("zoom · 110%" gives 110): its digits and points read as a
// decimal number, as a whole number; none when that reads as no number or does not fit.
std::optional<long long> zoomNoticePercent(const std::string& text);

}  // namespace mirl
