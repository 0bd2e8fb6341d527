#pragma once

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
};

}  // namespace mirl
