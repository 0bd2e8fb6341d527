#pragma once

#include <memory>
#include <string>

namespace mirl {

class BrowserWindowState;

// What the window coordinator asks of the toolkit: making, showing and letting go of the
// native windows, and the program's other windows.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Builds the state's native window (which registers itself with the state) without
    // showing it.
    virtual void makeWindow(BrowserWindowState& state) = 0;
    // The state's window has closed: its native window goes once the close has finished.
    virtual void releaseWindow(std::shared_ptr<BrowserWindowState> state) = 0;
    // Makes the state's window key and brings it forward, un-minimising it.
    virtual void present(BrowserWindowState& state) = 0;
    // Takes the state's window off the screen without closing it.
    virtual void orderOut(BrowserWindowState& state) = 0;
    // The state's window is on screen (not hidden, not minimised).
    virtual bool isVisible(const BrowserWindowState& state) const = 0;
    // Locks the window at the onboarding size (not resizable, no full screen) or frees it.
    virtual void setOnboardingLock(BrowserWindowState& state, bool locked) = 0;

    // One of the program's windows has the keyboard focus.
    virtual bool isActive() const = 0;
    // A window of the program that is not a browser window (settings, About) is key.
    virtual bool auxiliaryWindowIsKey() const = 0;

    virtual void showAboutWindow() = 0;
    // Shows the settings window for the state; `rebuild` makes its content anew at `section`.
    virtual void showSettingsWindow(BrowserWindowState& state, const std::string& section, bool rebuild) = 0;
    virtual void closeSettingsWindow() = 0;

    // Ends the program the ordinary way (the session is written on the way out).
    virtual void quit() = 0;
};

}  // namespace mirl
