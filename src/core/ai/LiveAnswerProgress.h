#pragma once

// The progress line under a running answer: its pulsing dots and the source chips that fit.

#include <cstddef>
#include <string>
#include <vector>

#include "core/ai/ChatRecords.h"

namespace mirl {

struct LiveAnswerDot {
    double opacity = 0.7;
    // Upwards is negative.
    double offsetY = 0;
};
inline constexpr int liveAnswerDotCount = 3;
inline constexpr double liveAnswerDotSize = 4;
inline constexpr double liveAnswerDotSpacing = 3;
// The dots redraw at most 30 times a second.
inline constexpr double liveAnswerFrameInterval = 1.0 / 30.0;
// Dot `index` at `seconds` since 2001-01-01: a wave that runs across the three dots, each 0.8
// radians behind the one before; with reduced motion they stand still at 0.7.
LiveAnswerDot liveAnswerDot(int index, double seconds, bool reduceMotion);

// How many chips the row shows: the first 4, 2 or 1 sources, whichever is the first to fit at
// their natural widths (`chipWidths`, in source order); one when none fits.
inline constexpr double liveAnswerChipSpacing = 6;
std::size_t liveAnswerChipCount(const std::vector<double>& chipWidths, double offeredWidth);
// A chip names its source's host, or its title when the address has none.
std::string liveAnswerChipLabel(const LiveSearchSource& source);

}  // namespace mirl
