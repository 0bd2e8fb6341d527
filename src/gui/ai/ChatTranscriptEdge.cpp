/*
 * Gives an empty box its fade styling, pins it to the bottom, and hides it from pointer and
 * accessibility.
 */
#include "gui/ai/ChatTranscriptEdge.h"

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

ChatTranscriptEdge::ChatTranscriptEdge() {
    installStyleSheet("css/chat.css");
    add_css_class("mirl-chat-transcript-edge");
    set_can_target(false);
    set_valign(Gtk::Align::END);
    hideFromAccessibility(*this);
}

}  // namespace mirl
