#pragma once

#include <sigc++/connection.h>

namespace mirl {

class WindowContext;
class DestructiveAlert;
class MirlBrowserWindow;

// The window's error text as the user meets it: an alert titled "mirl" over the window, with the
// text unchanged and one button, "ok". It shows while the text is set and follows a new text;
// "ok", Escape or closing it clears the text.
class WindowErrorAlert {
public:
    WindowErrorAlert(MirlBrowserWindow& window, WindowContext& state);
    ~WindowErrorAlert();
    WindowErrorAlert(const WindowErrorAlert&) = delete;
    WindowErrorAlert& operator=(const WindowErrorAlert&) = delete;

    // The alert on screen; none while the window has no error.
    DestructiveAlert* alert() const { return alert_; }

private:
    void follow();

    MirlBrowserWindow& window_;
    WindowContext& state_;
    DestructiveAlert* alert_ = nullptr;
    sigc::connection observer_;
};

}  // namespace mirl
