#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirl::test {

// A top-level window of the display: its X window id and its title.
struct StackedWindow {
    unsigned long id;
    std::string name;
};

// The display's top-level windows on screen, from the bottom to the top.
std::vector<StackedWindow> stackedWindows();

// One row of a shown window's pixels as the X server has them, each as 0xRRGGBB: the row at
// `heightShare` (0 to 1) of its height. Empty when the window is gone.
std::vector<std::uint32_t> windowPixelRow(unsigned long window, double heightShare);

}  // namespace mirl::test
