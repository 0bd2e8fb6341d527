#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <vector>

#include "core/base/Published.h"

namespace mirl {

// The terms gate: start-up waits until the user has accepted the terms. Deliberately minimal
// until the onboarding task brings the terms documents, the acceptance record and the window:
// it holds the decision and resumes the waiters.
class LegalAcceptance {
public:
    explicit LegalAcceptance(bool accepted) { isAccepted = accepted; }

    sigc::signal<void()> objectWillChange;
    Published<bool> isAccepted{objectWillChange, false};

    // Calls `resume` with true at once when accepted; otherwise once the user accepts (true)
    // or quits from the terms window (false).
    void waitUntilAccepted(std::function<void(bool)> resume);
    // The user agreed: resumes every waiter with true, in order of arrival.
    void accept();
    // The user quit from the terms window: resumes every waiter with false.
    void decline();

private:
    std::vector<std::function<void(bool)>> waiters_;
};

}  // namespace mirl
