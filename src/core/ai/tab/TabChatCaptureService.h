#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/ai/ChatRecords.h"
#include "core/base/Bytes.h"

namespace mirl {

class BrowserTab;
class Clock;
class MainQueue;
struct PageSnapshot;

inline constexpr const char* captureNotReadyText =
    "the original page is no longer visible or ready to capture.";
inline constexpr const char* captureChangedText = "the page changed while mirl was capturing it.";
inline constexpr const char* captureTooLargeText = "the screenshot was too large to share.";
inline constexpr const char* captureTimedOutText = "the request timed out.";
inline constexpr const char* captureUndecodableText = "the screenshot couldn’t be decoded.";
inline constexpr int chatCaptureSideLimit = 1600;
inline constexpr std::size_t chatCaptureByteLimit = 2000000;

// Why a screenshot for the chat was not taken; the message is the text the chat shows.
class TabCaptureFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What decides whether the tab's page can be captured now.
struct ChatCaptureReadiness {
    bool targetMatches = false;
    bool selectedInItsWindow = false;
    bool hasView = false;
    bool addressMatches = false;
    bool loading = false;
    bool sleeping = false;
    bool inWindow = false;
    double width = 0;
    double height = 0;
    bool fullscreen = false;
};
bool chatCaptureReady(const ChatCaptureReadiness& state);

// A viewport of w × h points, scaled so that neither side passes 1600, one pixel per point.
struct ChatCaptureSize {
    int width = 1;
    int height = 1;
    bool operator==(const ChatCaptureSize&) const = default;
};
ChatCaptureSize chatCapturePixelSize(double width, double height);

// The snapshot over white, as a JPEG at quality 85; none when no JPEG could be made.
std::optional<Bytes> chatCaptureJpeg(const PageSnapshot& snapshot);

// Takes the visible viewport of the chat's tab while it still shows the target's page. `done`
// gets the capture, or a TabCaptureFailure; a snapshot that takes longer than 6 seconds ends
// with the time-out text, and a later one is ignored.
void captureChatTab(BrowserTab& tab, const TabChatTarget& target, MainQueue& queue, const Clock& clock,
                    std::function<void(std::optional<TabChatCapture>, std::exception_ptr)> done);

}  // namespace mirl
