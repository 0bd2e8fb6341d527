#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "core/web/WebPage.h"

namespace mirl {

// A response the page received for a navigation, as far as the decision needs it.
struct NavigationResponse {
    // None for a response that did not come over HTTP (file, data, blob).
    std::optional<int> statusCode;
    // Header names lower-cased; HTTP responses only.
    std::map<std::string, std::string> headers;
    // As the engine reports it; none when the response has none.
    std::optional<std::string> mimeType;
    // The engine can show the type itself.
    bool canShowMIMEType = false;
    bool mainFrame = false;
};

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
