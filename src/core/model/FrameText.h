#pragma once

#include <string>
#include <string_view>

namespace mirl {

// A window frame in screen points, origin at the lower-left corner of the primary screen.
struct FrameRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const FrameRect&) const = default;
};

// The saved form of a window frame: "{{120, 96}, {1280, 800}}" (shortest decimals, 15
// significant digits at most).
std::string frameText(const FrameRect& frame);

// Reads the numbers of a frame text in order (x, y, width, height), skipping anything else; a
// number that is missing reads as 0, so any text gives some rectangle. The window owner
// centres a window whose rectangle meets no screen.
FrameRect frameRectFromText(std::string_view text);

}  // namespace mirl
