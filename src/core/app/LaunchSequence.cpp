#include "core/app/LaunchSequence.h"

namespace mirl {

void LaunchSequence::didFinishLaunching() {
    if (state_ != State::Constructing || waitingForSession_) return;
    waitingForSession_ = true;
    steps_.sessionLoaded([this] {
        if (!waitingForSession_) return;
        waitingForSession_ = false;
        afterSession();
    });
}

void LaunchSequence::afterSession() {
    steps_.buildMenus();
    bool previous = steps_.onboardingVisible();
    // The gate may answer inside the call or any time later, after this frame has gone: what
    // the answer reads and writes lives in the sequence, not on this stack.
    insideGate_ = true;
    acceptedInsideGate_ = false;
    steps_.termsGate([this, previous] {
        if (state_ != State::Constructing && state_ != State::WaitingForTerms) return;
        if (insideGate_) {
            acceptedInsideGate_ = true;
            return;
        }
        // A first run keeps its onboarding; a later run goes straight to its windows.
        steps_.setOnboardingVisible(previous);
        finishLaunching();
    });
    insideGate_ = false;
    if (acceptedInsideGate_) {
        finishLaunching();
        return;
    }
    if (state_ == State::Constructing) {
        state_ = State::WaitingForTerms;
        // Windows and menus treat the program as in its first-run flow while the terms show.
        steps_.setOnboardingVisible(true);
    }
}

void LaunchSequence::finishLaunching() {
    state_ = State::Running;
    steps_.enableScripting();
    steps_.restoreWindows();
    steps_.stageDemonstration();
    auto pending = std::move(pending_);
    pending_.clear();
    if (!pending.empty()) steps_.openAddresses(pending);
    steps_.installKeyMonitor();
}

void LaunchSequence::openOrQueue(const std::vector<Url>& addresses) {
    if (state_ == State::Running) {
        if (!addresses.empty()) steps_.openAddresses(addresses);
        return;
    }
    pending_.insert(pending_.end(), addresses.begin(), addresses.end());
}

void LaunchSequence::reopen(bool hasVisibleWindows) {
    if (state_ != State::Running) {
        steps_.showTermsWindow();
        return;
    }
    if (!hasVisibleWindows) steps_.reopenWindow();
}

}  // namespace mirl
