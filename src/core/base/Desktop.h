#pragma once

#include <sigc++/signal.h>

#include <string>

namespace mirl {

// What the desktop tells every window model: the application losing focus, a window taking
// it, the user session or the screens going away, and the user's motion setting. The
// interface layer feeds it; the application's environment holds the one the windows follow.
class Desktop {
public:
    // The kinds of window whose focus the window models care about.
    enum class WindowKind { browser, settings, other };

    sigc::signal<void()> applicationDidResignActive;
    // After the application was inactive, one of its windows took the focus.
    sigc::signal<void()> applicationDidBecomeActive;
    // The native window that became key (compared by identity) and its kind.
    sigc::signal<void(const void* window, WindowKind kind)> windowDidBecomeKey;
    // The native window that stopped being key, one that was minimized, and one that closed;
    // any of the program's windows.
    sigc::signal<void(const void* window)> windowDidResignKey;
    sigc::signal<void(const void* window)> windowDidMiniaturize;
    sigc::signal<void(const void* window)> windowWillClose;
    sigc::signal<void()> sessionDidResignActive;
    sigc::signal<void()> screensDidSleep;
    // The computer woke from sleep.
    sigc::signal<void()> didWake;

    // The user asked for less motion: transitions are not animated.
    bool reduceMotion = false;
    // Fires after the interface layer changed `reduceMotion`.
    sigc::signal<void()> reduceMotionChanged;
    bool applicationActive = true;
    // The computer's name as its owner gave it (hostnamed's pretty name); empty when it has none.
    std::string computerName;
};

}  // namespace mirl
