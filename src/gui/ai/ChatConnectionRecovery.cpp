/*
 * Turns the state of the session's current provider into an optional message: with one the row
 * shows itself, without one it hides. The constructor ends with update(), so the row is right from
 * the start; nothing here listens for later changes.
 */
#include "gui/ai/ChatConnectionRecovery.h"

#include "core/ai/ChatConnectionRecovery.h"
#include "core/ai/ChatSession.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

ChatConnectionRecovery::ChatConnectionRecovery(ChatSession& session, WindowContext& window)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), session_(session), window_(window) {
    add_css_class("mirl-chat-recovery");
    set_name("chat-connection-recovery");
    set_valign(Gtk::Align::CENTER);
    message_.add_css_class("dim-label");
    message_.set_xalign(0);
    message_.set_hexpand(true);
    message_.set_wrap(true);
    settings_.set_name("chat-recovery-settings");
    setHelpText(settings_, "intelligence settings…");
    settings_.signal_clicked().connect([this] {
        // The coordinator is looked up at each click; without one the click does nothing.
        if (auto* coordinator = window_.application.coordinator)
            coordinator->showSettings(window_.state(), "intelligence");
    });
    append(message_);
    append(settings_);
    update();
}

void ChatConnectionRecovery::update() {
    AIProvider provider = session_.currentProvider();
    auto text = chatConnectionRecoveryMessage(
        provider, session_.settings().providerReady(provider, std::nullopt), !session_.turns->empty(),
        window_.preferences().effectiveAiFeaturesEnabled());
    // With no message the label is emptied as well, so a hidden row doesn't keep an outdated
    // reason.
    message_.set_text(text.value_or(""));
    set_visible(text.has_value());
}

}  // namespace mirl
