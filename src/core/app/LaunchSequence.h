#pragma once

#include <functional>
#include <vector>

#include "core/base/UrlValue.h"

namespace mirl {

// The order in which the program comes up once the toolkit has started: the session is read
// first, then the menus and the quit path exist; restoring the windows, opening addresses from
// outside and the key monitor wait for the terms. Addresses that arrive before then are kept,
// in order, and open as one batch after the windows are back.
class LaunchSequence {
public:
    enum class State { Constructing, WaitingForTerms, Running };

    // Asks the terms gate to call `onAccepted` once the user has accepted (at once when the
    // terms were accepted earlier). Closing the terms window ends the program instead.
    using TermsGate = std::function<void(std::function<void()> onAccepted)>;

    struct Steps {
        // Calls its argument once the session is loaded, at once or later.
        std::function<void(std::function<void()>)> sessionLoaded = [](std::function<void()> next) { next(); };
        TermsGate termsGate = [](std::function<void()> onAccepted) { onAccepted(); };
        // The menu bar and the quit path, before anything shows.
        std::function<void()> buildMenus = [] {};
        // Reads and writes whether the first-run flow shows.
        std::function<bool()> onboardingVisible = [] { return false; };
        std::function<void(bool)> setOnboardingVisible = [](bool) {};
        // Lets other programs reach the windows, once the terms are accepted.
        std::function<void()> enableScripting = [] {};
        // Shows the restored windows and brings the program forward.
        std::function<void()> restoreWindows = [] {};
        // The demonstration edition's staging, once the windows show.
        std::function<void()> stageDemonstration = [] {};
        std::function<void(const std::vector<Url>&)> openAddresses = [](const std::vector<Url>&) {};
        std::function<void()> installKeyMonitor = [] {};
        // Brings the terms window forward when it exists.
        std::function<void()> showTermsWindow = [] {};
        // With no window left visible: brings one back or makes one.
        std::function<void()> reopenWindow = [] {};
    };

    explicit LaunchSequence(Steps steps) : steps_(std::move(steps)) {}

    State state() const { return state_; }
    bool termsAccepted() const { return state_ == State::Running; }
    const std::vector<Url>& pendingAddresses() const { return pending_; }

    // The toolkit has started: once the session is loaded builds the menus, then waits for the
    // terms and finishes.
    void didFinishLaunching();
    // Addresses handed over by the desktop: opened now when running, kept otherwise.
    void openOrQueue(const std::vector<Url>& addresses);
    // The program was launched again without addresses.
    void reopen(bool hasVisibleWindows);

private:
    void afterSession();
    void finishLaunching();

    Steps steps_;
    State state_ = State::Constructing;
    std::vector<Url> pending_;
    // Whether the terms gate is still inside its call, and whether it accepted there.
    bool insideGate_ = false;
    bool acceptedInsideGate_ = false;
    bool waitingForSession_ = false;
};

}  // namespace mirl
