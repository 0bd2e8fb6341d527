#pragma once

#include <chrono>

namespace mirl {

// The last press in a tab's page, from which a download's flight starts: where, in the
// coordinates of the page's window, and when, on the monotonic clock.
struct DownloadClickOrigin {
    double screenX = 0;
    double screenY = 0;
    std::chrono::nanoseconds time{0};
    bool operator==(const DownloadClickOrigin&) const = default;
};

// A press from 0 to 8 seconds ago (both ends included); one from the future is not.
bool isRecentClickOrigin(const DownloadClickOrigin& origin, std::chrono::nanoseconds now);

}  // namespace mirl
