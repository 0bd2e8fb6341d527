/*
 * Derives one key state from a window's visible and active flags and reports when the combination
 * flips.
 */
#include "gui/ui/KeyWindow.h"

#include <memory>

namespace mirl {

bool isKeyWindow(const Gtk::Window& window) { return window.get_visible() && window.is_active(); }

bool isKeyWindow(GtkWindow* window) {
    return gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window);
}

std::vector<sigc::connection> watchKeyWindow(Gtk::Window& window, std::function<void(bool key)> changed) {
    // Shared because each connection stores its own copy of `update`: both must compare with the
    // same last value, or one change could be reported twice.
    auto key = std::make_shared<bool>(isKeyWindow(window));
    auto update = [&window, key, changed = std::move(changed)] {
        bool now = isKeyWindow(window);
        if (now == *key) return;
        *key = now;
        changed(now);
    };
    return {window.property_is_active().signal_changed().connect(update),
            window.property_visible().signal_changed().connect(update)};
}

}  // namespace mirl
