#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <exception>
#include <functional>
#include <memory>

#include "core/base/Lifetime.h"

namespace mirl {

class WindowContext;
class ChatArchive;
class ChatSession;
class SavedChatHistory;
struct SavedChat;

// Asks before a saved chat is deleted for good; `confirmed` runs only once the user chose to.
void confirmSavedChatDeletion(WindowContext& window, const SavedChat& chat,
                              std::function<void()> confirmed);

// The header controls that keep a chat in the archive and bring saved ones back: "saved chats"
// lists the profile's saved chats, "save to chats" keeps the conversation on show. A private
// profile's chats are never kept, so it shows neither.
class ChatArchiveControls : public Gtk::Box {
public:
    ChatArchiveControls(WindowContext& window, ChatSession& session, ChatArchive& archive);
    ~ChatArchiveControls() override;

    // Follows the session's turns and the window's profile.
    void update();
    Gtk::Button& saveButton() { return save_; }
    Gtk::MenuButton& historyButton() { return history_; }
    // The list while its popover is open.
    SavedChatHistory* historyList() const { return list_.get(); }

    // What the buttons and the list's rows do.
    void save();
    void showHistory();
    void open(const SavedChat& chat);
    void confirmDeletion(const SavedChat& chat);
    void deleteChat(const SavedChat& chat);

private:
    bool privateProfile() const;
    // Shows a refused save or deletion in the window; true when there was one.
    bool showFailure(std::exception_ptr failure);

    WindowContext& window_;
    ChatSession& session_;
    ChatArchive& archive_;
    Gtk::MenuButton history_;
    Gtk::Popover popover_;
    std::unique_ptr<SavedChatHistory> list_;
    Gtk::Button save_;
    Lifetime<ChatArchiveControls> lifetime_{this};
};

}  // namespace mirl
