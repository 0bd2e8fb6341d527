#pragma once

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

}  // namespace mirl::test
