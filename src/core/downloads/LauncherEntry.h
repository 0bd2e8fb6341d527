#pragma once

#include <cstdint>

namespace mirl {

// What the desktop's launcher shows on the program's entry: a progress bar and a count.
struct LauncherProgress {
    double progress = 0;
    bool progressVisible = false;
    std::int64_t count = 0;
    bool countVisible = false;
    bool operator==(const LauncherProgress&) const = default;
};

// The program's entry in the launcher (docks that follow the launcher-entry signal).
class LauncherEntry {
public:
    virtual ~LauncherEntry() = default;
    virtual void update(const LauncherProgress& progress) = 0;
};

}  // namespace mirl
