#pragma once

#include <optional>
#include <string>

#include "core/base/Url.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserWindowState;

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
};

}  // namespace mirl
