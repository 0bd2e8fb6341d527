#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "core/web/WebPage.h"

namespace mirl {

// Show, save as a download, or drop: redirects and empty answers are shown, an attachment is
// saved, a type nobody can show is saved for the main frame and dropped for a sub-frame.
NavigationPolicy responsePolicy(const NavigationResponse& response);

// The last press in a tab's page, from which the download feedback starts.
struct DownloadClickOrigin {
    double screenX = 0;
    double screenY = 0;
    // Monotonic time of the press.
    std::chrono::nanoseconds time{0};
    bool operator==(const DownloadClickOrigin&) const = default;
};

// A press from 0 to 8 seconds ago (both ends included); one from the future is not.
bool isRecentClickOrigin(const DownloadClickOrigin& origin, std::chrono::nanoseconds now);

}  // namespace mirl
