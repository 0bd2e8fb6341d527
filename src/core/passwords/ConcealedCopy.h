#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/base/MainQueue.h"

namespace mirl {

// The desktop's clipboard as a copied password needs it.
class PasswordClipboard {
public:
    virtual ~PasswordClipboard() = default;
    // Puts the text on the clipboard marked as a secret that clipboard managers should not keep.
    virtual void writeConcealed(const std::string& text) = 0;
    // Whether the clipboard still holds what writeConcealed put there (nobody copied since).
    virtual bool holdsWrittenText() = 0;
    virtual void clear() = 0;
};

// The one copied password of the application: a new copy removes the previous one first, and
// a copy is removed after its time unless someone else has copied something since.
class ConcealedCopy {
public:
    ConcealedCopy(PasswordClipboard& clipboard, MainQueue& mainQueue) : clipboard_(clipboard), mainQueue_(mainQueue) {}
    ~ConcealedCopy() { cancelTimer(); }
    ConcealedCopy(const ConcealedCopy&) = delete;
    ConcealedCopy& operator=(const ConcealedCopy&) = delete;

    void copy(const std::string& password, std::chrono::nanoseconds clearAfter) {
        clear();
        clipboard_.writeConcealed(password);
        copied_ = true;
        timer_ = mainQueue_.postAfter(clearAfter, [this] {
            timer_.reset();
            clear();
        });
    }
    // Removes a copied password that is still on the clipboard.
    void clear() {
        cancelTimer();
        if (copied_ && clipboard_.holdsWrittenText()) clipboard_.clear();
        copied_ = false;
    }

private:
    void cancelTimer() {
        if (auto timer = std::exchange(timer_, std::nullopt)) mainQueue_.cancel(*timer);
    }

    PasswordClipboard& clipboard_;
    MainQueue& mainQueue_;
    bool copied_ = false;
    std::optional<MainQueue::TaskID> timer_;
};

}  // namespace mirl
