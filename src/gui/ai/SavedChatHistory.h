#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/ai/SavedChat.h"
#include "core/base/Uuid.h"

namespace mirl {

class ChatArchive;

// The saved chats of one profile, newest first under "today", "yesterday" and "earlier", with a
// search over the questions. It owns nothing: it shows the archive's list as it changes and
// hands a chosen chat to its host, which opens or deletes it.
class SavedChatHistory : public Gtk::Box {
public:
    struct Actions {
        std::function<void(const SavedChat&)> open;
        std::function<void(const SavedChat&)> remove;
    };

    SavedChatHistory(ChatArchive& archive, Uuid profileID, std::optional<Uuid> selectedID, Actions actions);
    ~SavedChatHistory() override;

    Gtk::Entry& searchField() { return search_; }
    // The rows on show, in order, with the headings between them.
    const std::vector<Gtk::Button*>& rows() const { return rowButtons_; }
    const std::vector<SavedChat>& shownChats() const { return shownChats_; }
    std::vector<std::string> headings() const;
    const Gtk::Label& emptyTitle() const { return emptyTitle_; }
    void setSelectedID(std::optional<Uuid> id);

private:
    void render();
    Gtk::Widget* makeRow(const SavedChat& chat, bool earlier);

    ChatArchive& archive_;
    Uuid profileID_;
    std::optional<Uuid> selectedID_;
    Actions actions_;
    Gtk::Box searchBar_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Entry search_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Box empty_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label emptyTitle_;
    Gtk::Label emptySubtitle_;
    std::vector<Gtk::Button*> rowButtons_;
    std::vector<Gtk::Label*> headingLabels_;
    std::vector<SavedChat> shownChats_;
    sigc::connection changes_;
    sigc::connection readiness_;
};

}  // namespace mirl
