#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserWindowState;
class ClosedWindowStack;
class Url;

// The owner of the native windows, as the model sees it. The interface layer implements it and
// registers itself with the application, which holds it weakly.
class WindowCoordinator {
public:
    virtual ~WindowCoordinator() = default;

    // The window state of the focused browser window, if there is one.
    virtual BrowserWindowState* focused() const = 0;
    // Shows the state's native window (making it when needed) and brings it forward.
    virtual void showWindow(BrowserWindowState& window) = 0;
    // Makes a window for the profile (none: the active window's), restores the profile's tabs,
    // loads `url` into its selected tab, shows it and schedules a save. While the onboarding
    // shows and a window exists, answers that first window instead.
    virtual BrowserWindowState* newWindow(std::optional<Uuid> profileID, std::optional<Url> url, bool popup) = 0;
    // Opens the settings window on a pane ("general", "extensions", "profiles"...) or brings
    // it forward.
    virtual void showSettings(BrowserWindowState& window, const std::string& pane) = 0;
    // Drops the recently closed windows (and their tabs) of a deleted profile.
    virtual void forgetClosedWindows(const Uuid& profileID) = 0;
    // The recently closed windows kept for reopening; none where no window is kept.
    virtual ClosedWindowStack* closedWindowStack() { return nullptr; }
    // Reopens the kept window whose record has `windowID` as reopening the last closed window
    // does; none when it isn't kept or can't reopen.
    virtual BrowserWindowState* reopenClosedWindow(const Uuid& windowID) {
        (void)windowID;
        return nullptr;
    }
    // Queues a window-modal sheet: `start` puts it on screen and calls the done callback it is
    // given when the sheet has ended; `cancel` runs instead when it can never be shown. Without
    // a queue the sheet starts at once.
    virtual void enqueueSheet(BrowserWindowState& window, std::function<void(std::function<void()> done)> start,
                              std::function<void()> cancel) {
        (void)window;
        (void)cancel;
        start([] {});
    }
    // The window's native window exists and is visible: only then can it show a sheet.
    virtual bool isOnScreen(const BrowserWindowState& window) const = 0;
    // A sheet of the window's queue is on screen.
    virtual bool isPresentingSheet(const BrowserWindowState& window) const {
        (void)window;
        return false;
    }
};

}  // namespace mirl
