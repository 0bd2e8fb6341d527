#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/base/Uuid.h"

namespace mirl {

// A point on the screen as the desktop reports pointer positions.
struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// A page's pending request to lock the pointer, waiting for the user's answer. Answered once;
// later answers are ignored, and an offer dropped unanswered refuses.
class PointerLockOffer {
public:
    // `answer` receives whether the lock goes ahead.
    PointerLockOffer(Uuid tabID, std::function<void(bool allow)> answer)
        : tabID(tabID), answer_(std::move(answer)) {}
    ~PointerLockOffer() { finish(false); }
    PointerLockOffer(const PointerLockOffer&) = delete;
    PointerLockOffer& operator=(const PointerLockOffer&) = delete;

    const Uuid id = Uuid::make();
    const Uuid tabID;
    // The page's host for the prompt ("this site" when it has none), its site key and the tab's
    // navigation when it asked.
    std::string host = "this site";
    std::string origin;
    Uuid navigationID;
    // Where the pointer was when the page asked; none when the desktop could not say.
    std::optional<ScreenPoint> capturePoint;
    // Asked when the user allows: whether the page that asked may still have the lock, and gets
    // it ready. None allows whatever the user allows.
    std::function<bool(const PointerLockOffer&)> confirm;

    bool pending() const { return static_cast<bool>(answer_); }

    void finish(bool allow) {
        // Taken first, so an observer that finishes the same offer again finds nothing.
        auto answer = std::exchange(answer_, nullptr);
        if (!answer) return;
        bool granted = allow && (!confirm || confirm(*this));
        answer(granted);
    }

private:
    std::function<void(bool)> answer_;
};

}  // namespace mirl
