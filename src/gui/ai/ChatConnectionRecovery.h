#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace mirl {

class WindowContext;
class ChatSession;

// The line above a chat's composer when the chat's provider can't answer any more: why, and a
// button that opens the intelligence settings. Changes no setting itself.
class ChatConnectionRecovery : public Gtk::Box {
public:
    ChatConnectionRecovery(ChatSession& session, WindowContext& window);

    // Reads the session and the preferences anew; the host calls it at each of their changes.
    void update();
    Gtk::Label& message() { return message_; }
    Gtk::Button& settingsButton() { return settings_; }

private:
    ChatSession& session_;
    WindowContext& window_;
    Gtk::Label message_;
    Gtk::Button settings_{"intelligence settings…"};
};

}  // namespace mirl
