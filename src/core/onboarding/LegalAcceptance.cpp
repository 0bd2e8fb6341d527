#include "core/onboarding/LegalAcceptance.h"

namespace mirl {

void LegalAcceptance::waitUntilAccepted(std::function<void(bool)> resume) {
    if (isAccepted.get()) {
        resume(true);
        return;
    }
    waiters_.push_back(std::move(resume));
}

void LegalAcceptance::accept() {
    isAccepted = true;
    auto waiting = std::exchange(waiters_, {});
    for (auto& resume : waiting) resume(true);
}

void LegalAcceptance::decline() {
    auto waiting = std::exchange(waiters_, {});
    for (auto& resume : waiting) resume(false);
}

}  // namespace mirl
