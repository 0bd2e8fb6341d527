#include "gui/ai/ChatSendButton.h"

#include "core/ai/ChatComposerRules.h"
#include "gui/ai/ChatControlStyle.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

ChatSendButton::ChatSendButton(std::function<void()> action) : action_(std::move(action)) {
    applyChatControlStyle(*this, 16, false);
    add_css_class("mirl-chat-send");
    set_has_frame(false);
    set_size_request(32, 32);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    auto* arrow = Gtk::make_managed<TarnveldIcon>(MirlIcon::up, 18, 240);
    auto* square = Gtk::make_managed<Gtk::Box>();
    square->add_css_class("mirl-chat-stop-square");
    square->set_size_request(12, 12);
    square->set_halign(Gtk::Align::CENTER);
    square->set_valign(Gtk::Align::CENTER);
    glyphs_.add(*arrow, "send");
    glyphs_.add(*square, "stop");
    set_child(glyphs_);
    signal_clicked().connect([this] {
        if (action_) action_();
    });
    update(false, false);
}

void ChatSendButton::update(bool busy, bool canSend) {
    busy_ = busy;
    auto look = chatSendButtonLook(busy, canSend);
    set_sensitive(look.active);
    if (look.active)
        add_css_class("active");
    else
        remove_css_class("active");
    glyphs_.set_visible_child(look.stop ? "stop" : "send");
    // Setting a tooltip asks the display where the pointer is: the page updates the button at
    // every streamed piece of an answer, and its tooltip changes only with what the button does.
    if (get_tooltip_text().raw() != look.tooltip) set_tooltip_text(look.tooltip);
    setAccessibleLabel(*this, look.label);
}

}  // namespace mirl
