/*
 * Keeps a window's one transient notice and the timer that takes it down. Posting cancels the
 * pending timer, publishes the new notice and starts another timer; dismissing cancels the timer
 * and clears the notice. A key press that matches goes on to performAction, which dismisses first
 * and then runs the action it copied out. expiry_ ties these paths together: it holds a task from
 * the moment one is queued until it runs or is cancelled.
 */
#include "core/windows/BrowserFeedback.h"

#include <cmath>

namespace mirl {

bool isAddressFieldNotice(const BrowserNotice& notice) {
    if (notice.action) return false;
    switch (notice.kind) {
        case BrowserNotice::Kind::zoom:
        case BrowserNotice::Kind::favorite:
        case BrowserNotice::Kind::copied:
        case BrowserNotice::Kind::status:
            return true;
        default:
            return false;
    }
}

BrowserFeedback::~BrowserFeedback() { cancelExpiry(); }

void BrowserFeedback::cancelExpiry() {
    if (expiry_) queue_.cancel(*expiry_);
    expiry_.reset();
}

void BrowserFeedback::post(BrowserNotice::Kind kind, std::string icon, std::string text,
                           std::chrono::nanoseconds duration, std::optional<std::string> actionTitle,
                           std::function<void()> action) {
    cancelExpiry();
    BrowserNotice next;
    if (notice.get()) next.id = notice.get()->id;
    next.kind = kind;
    next.icon = std::move(icon);
    next.text = std::move(text);
    next.actionTitle = std::move(actionTitle);
    next.action = std::move(action);
    Uuid shown = next.id;
    notice = std::move(next);
    // The feedback lives as long as its window, which cancels the expiry when it goes.
    expiry_ = queue_.postAfter(duration, [this, shown] {
        // This task is the one running now, so its id is dropped before anything else; otherwise a
        // later cancelExpiry would try to cancel a task that has already run.
        expiry_.reset();
        if (notice.get() && notice.get()->id == shown) notice = std::nullopt;
    });
}

void BrowserFeedback::dismiss() {
    cancelExpiry();
    if (notice.get()) notice = std::nullopt;
}

bool BrowserFeedback::performAction() {
    if (!notice.get() || !notice.get()->action) return false;
    // The action may post a new notice: take it before the notice goes.
    auto action = notice.get()->action;
    dismiss();
    action();
    return true;
}

bool BrowserFeedback::handleKeyEvent(const NoticeKeyPress& press) {
    if (!press.keyDown || press.repeat || press.key != U'k') return false;
    if (!press.shift || !press.control || press.alt || press.super) return false;
    const auto& shown = notice.get();
    if (!shown || shown->kind != BrowserNotice::Kind::popupBlocked || !shown->action) return false;
    return performAction();
}

std::string zoomNoticeText(double percent) {
    // llround has no defined result for NaN or infinity, so those read as 100; 109.5 becomes 110.
    long long rounded = std::isfinite(percent) ? std::llround(percent) : 100;
    return "zoom · " + std::to_string(rounded) + "%";
}

}  // namespace mirl
