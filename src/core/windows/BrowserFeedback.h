#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// A transient notice of a window: what happened, with an icon, shown for a moment, and at most
// one action.
struct BrowserNotice {
    enum class Kind { zoom, favorite, pointer, copied, status, info, popupBlocked };

    Uuid id = Uuid::make();
    Kind kind = Kind::info;
    // The name of the icon shown beside the text.
    std::string icon;
    std::string text;
    std::optional<std::string> actionTitle;
    // Runs on the main thread.
    std::function<void()> action;

    // Actions compare by presence: a closure has no identity to compare.
    bool operator==(const BrowserNotice& other) const {
        return id == other.id && kind == other.kind && icon == other.icon && text == other.text &&
               actionTitle == other.actionTitle && static_cast<bool>(action) == static_cast<bool>(other.action);
    }
};

// Whether the notice shows inside an address field (a confirmation without an action) rather
// than floating over the page.
bool isAddressFieldNotice(const BrowserNotice& notice);

// A key press as the notices see it: Ctrl+Shift+K acts on a blocked pop-up's notice.
struct NoticeKeyPress {
    bool keyDown = true;
    bool repeat = false;
    // The key's lower-case character, 0 for keys without one.
    char32_t key = 0;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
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
              std::chrono::nanoseconds duration = std::chrono::seconds(2),
              std::optional<std::string> actionTitle = std::nullopt, std::function<void()> action = {});
    void dismiss();
    // Dismisses the shown notice and runs its action; false when it has none.
    bool performAction();
    // Ctrl+Shift+K on a blocked pop-up's notice dismisses it and opens the pop-up; true when the
    // press was used.
    bool handleKeyEvent(const NoticeKeyPress& press);

private:
    void cancelExpiry();

    MainQueue& queue_;
    std::optional<MainQueue::TaskID> expiry_;
};

// "zoom · 110%": a zoom level in percent, rounded half away from zero.
std::string zoomNoticeText(double percent);

}  // namespace mirl
