#include "core/windows/BrowserFeedback.h"

namespace mirl {

BrowserFeedback::~BrowserFeedback() { cancelExpiry(); }

void BrowserFeedback::cancelExpiry() {
    if (expiry_) queue_.cancel(*expiry_);
    expiry_.reset();
}

void BrowserFeedback::post(BrowserNotice::Kind kind, std::string icon, std::string text,
                           std::chrono::nanoseconds duration) {
    cancelExpiry();
    BrowserNotice next;
    if (notice.get()) next.id = notice.get()->id;
    next.kind = kind;
    next.icon = std::move(icon);
    next.text = std::move(text);
    Uuid shown = next.id;
    notice = std::move(next);
    // The feedback lives as long as its window, which cancels the expiry when it goes.
    expiry_ = queue_.postAfter(duration, [this, shown] {
        expiry_.reset();
        if (notice.get() && notice.get()->id == shown) notice = std::nullopt;
    });
}

void BrowserFeedback::dismiss() {
    cancelExpiry();
    if (notice.get()) notice = std::nullopt;
}

}  // namespace mirl
