#pragma once

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <map>
#include <memory>

#include "core/app/KeyRules.h"

namespace mirl {

class MirlBrowserWindow;

// Sees every key of a browser window before the page or any widget does and runs the
// application's key rules on it. It also shows the menu bar strip after a lone press and
// release of Alt (or F10), and hides it again on the next lone Alt, Escape, a click elsewhere
// or once its menus close.
class ApplicationKeyMonitor {
public:
    // Installs the monitor on the window; it lives as long as the window.
    static void attach(MirlBrowserWindow& window);
    // The key rules' view of a window, for tests that drive the rules through the real window.
    static std::unique_ptr<KeyRuleTarget> target(MirlBrowserWindow& window);
    // Whether a menu of the window's menu bar is open.
    static bool menuBarMenuOpen(Gtk::Window& window);
    // Fires after a menu of any window's menu bar closed.
    static sigc::signal<void()>& menuBarMenuClosed();
};

}  // namespace mirl
