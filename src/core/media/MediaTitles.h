#pragma once

namespace mirl {

// Where a one-line title stands while it scrolls: held 3 s at the start, moving at 18 points a
// second to `overflow`, held 3 s there and moving back; the cycle repeats.
double marqueeOffset(double elapsed, double overflow);

// How a one-line title of `textWidth` is shown in a box: its faded edges and the hidden strip at
// its trailing end.
struct TitleViewportLook {
    double width = 0;
    double height = 0;
    // The width of each fading edge, and whether each edge fades.
    double fade = 0;
    bool leadingFade = false;
    bool trailingFade = false;
    // How far the text is moved towards the leading side.
    double shift = 0;
    // The strip at the trailing edge in which the text is never visible.
    double hiddenStrip = 0;
};
TitleViewportLook titleViewportLook(double textWidth, double width, double height, double offset,
                                    double fadeWidth, double trailingInset);

// The marquee's constants: its font size and the width of its fades.
inline constexpr double marqueeFontSize = 13;
inline constexpr double titleFadeWidth = 12;
// A scrolling marquee redraws at most this often.
inline constexpr double marqueeFrameInterval = 1.0 / 30;

}  // namespace mirl
