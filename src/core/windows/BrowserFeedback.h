#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// A transient notice of a window: what happened, with an icon, shown for a moment.
struct BrowserNotice {
    enum class Kind { zoom, favorite, pointer, copied, status, info, popupBlocked };

    Uuid id = Uuid::make();
    Kind kind = Kind::info;
    // The name of the icon shown beside the text.
    std::string icon;
    std::string text;
    std::optional<std::string> actionTitle;

    bool operator==(const BrowserNotice&) const = default;
};

// A window's notices: at most one shows; a newer one replaces it and keeps its id, so the
// toast updates in place instead of appearing again.
class BrowserFeedback {
public:
    explicit BrowserFeedback(MainQueue& queue) : queue_(queue) {}
    ~BrowserFeedback();
    BrowserFeedback(const BrowserFeedback&) = delete;
    BrowserFeedback& operator=(const BrowserFeedback&) = delete;

    Published<std::optional<BrowserNotice>> notice;

    // Shows a notice that goes away after `duration` unless a newer one replaced it.
    void post(BrowserNotice::Kind kind, std::string icon, std::string text,
              std::chrono::nanoseconds duration = std::chrono::seconds(2));
    void dismiss();

private:
    void cancelExpiry();

    MainQueue& queue_;
    std::optional<MainQueue::TaskID> expiry_;
};

}  // namespace mirl
