/*
 * Sets the style classes of chat controls, and can be called again on the same control when its
 * state changes.
 */
#include "gui/ai/ChatControlStyle.h"

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

void applyChatControlStyle(Gtk::Widget& control, int cornerRadius, bool selected) {
    installStyleSheet("css/chat.css");
    control.add_css_class("mirl-chat-control");
    // Both radius classes go first, so a restyled control carries just one; a radius of 12 gets
    // "mirl-radius-8".
    for (const char* radius : {"mirl-radius-8", "mirl-radius-16"}) control.remove_css_class(radius);
    control.add_css_class(cornerRadius >= 16 ? "mirl-radius-16" : "mirl-radius-8");
    if (selected)
        control.add_css_class("selected");
    else
        control.remove_css_class("selected");
}

void applyChatRemoveButtonStyle(Gtk::Widget& control) {
    installStyleSheet("css/chat.css");
    control.add_css_class("mirl-chat-remove");
}

}  // namespace mirl
