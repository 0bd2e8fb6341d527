/*
 * Sends Escape and close requests to one callback and reports both events as handled.
 */
#include "gui/ui/SheetWindow.h"

#include <gtkmm/eventcontrollerkey.h>

#include <utility>

namespace mirl {

SheetWindow::SheetWindow(std::function<void()> cancel) : cancel_(std::move(cancel)) {
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            cancel_();
            return true;
        },
        false);
    add_controller(keys);
    // Runs ahead of GTK's own handler; returning true ends the emission there, where the default
    // would destroy the window.
    signal_close_request().connect(
        [this] {
            cancel_();
            return true;
        },
        false);
}

SheetWindow::~SheetWindow() = default;

}  // namespace mirl
