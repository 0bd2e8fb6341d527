#pragma once

#include <gtkmm/widget.h>

namespace mirl {

// The look of every chat control: a rounded highlight on hover and when selected, dimmed while
// pressed and when disabled (resources/css/chat.css, ".mirl-chat-control").
void applyChatControlStyle(Gtk::Widget& control, int cornerRadius, bool selected);
// The remove cross's own look: its highlight doesn't depend on whether it is enabled.
void applyChatRemoveButtonStyle(Gtk::Widget& control);

}  // namespace mirl
