/*
 * Keeps the focused flag and mirrors it as the "focused" style class, so the look follows the
 * host's last call to setFocused().
 */
#include "gui/ai/ChatComposerSurface.h"

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

ChatComposerSurface::ChatComposerSurface() : Gtk::Box(Gtk::Orientation::VERTICAL, 6) {
    installStyleSheet("css/chat.css");
    add_css_class("mirl-chat-surface");
}

void ChatComposerSurface::setFocused(bool focused) {
    focused_ = focused;
    if (focused)
        add_css_class("focused");
    else
        remove_css_class("focused");
}

}  // namespace mirl
