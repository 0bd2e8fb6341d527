#pragma once

#include <functional>
#include <utility>

#include "core/base/Uuid.h"

namespace mirl {

// A page's pending request to lock the pointer, waiting for the user's answer. Answered once;
// later answers are ignored.
class PointerLockOffer {
public:
    // `answer` receives whether the lock goes ahead.
    PointerLockOffer(Uuid tabID, std::function<void(bool allow)> answer)
        : tabID(tabID), answer_(std::move(answer)) {}

    const Uuid tabID;

    void finish(bool allow) {
        auto answer = std::move(answer_);
        answer_ = nullptr;
        if (answer) answer(allow);
    }

private:
    std::function<void(bool)> answer_;
};

}  // namespace mirl
