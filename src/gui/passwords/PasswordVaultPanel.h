#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/passwords/PasswordVault.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class IconButton;
class IndexListModel;
class PasswordManager;
class PasswordSiteMark;
class TarnveldIcon;

// The saved logins of one profile in the passwords pane: the locked or private notice, or the
// search row with the list and the selected login's detail (or the empty state), and the
// footer. It keeps nothing of its own: it shows the manager's published state and calls its
// operations; a delete goes back to the pane, which asks first.
class PasswordVaultPanel : public Gtk::Box {
public:
    PasswordVaultPanel(PasswordManager& vault, std::function<std::string()> profileName,
                       std::function<void(const PasswordEntry&)> requestDelete);
    ~PasswordVaultPanel() override;

    // Shows the manager's state now (it also follows it by itself, a turn after each change).
    void update();
    // A change of what the panel shows waits for its update.
    bool updatePending() const { return refresh_.pending(); }

    // For tests and the pane: the controls by what they do.
    Gtk::Label& profileLabel() { return profileName_; }
    Gtk::Spinner& importSpinner() { return spinner_; }
    Gtk::Button& importButton();
    Gtk::Button& addButton();
    Gtk::Button& lockButton();
    Gtk::Box& lockedNotice() { return notice_; }
    Gtk::Label& noticeTitle() { return noticeTitle_; }
    Gtk::Button& unlockButton() { return unlock_; }
    Gtk::Entry& searchField() { return search_; }
    Gtk::Button& clearSearchButton();
    Gtk::Label& countLabel() { return count_; }
    Gtk::Box& emptyState() { return empty_; }
    Gtk::Button& emptyImportButton() { return emptyImport_; }
    Gtk::Button& emptyAddButton() { return emptyAdd_; }
    Gtk::Box& listAndDetail() { return listRow_; }
    Gtk::Label& noMatches() { return noMatches_; }
    Gtk::Label& selectHint() { return selectHint_; }
    Gtk::Box& detail() { return detail_; }
    Gtk::Label& detailName() { return detailName_; }
    Gtk::Label& detailUsername() { return detailUsername_; }
    Gtk::Label& passwordText() { return passwordText_; }
    // The selected login's notes, shown while it has any.
    Gtk::Box& notesBlock() { return notesBlock_; }
    Gtk::Label& notesText() { return notesText_; }
    Gtk::Button& revealButton();
    Gtk::Button& copyButton();
    Gtk::Button& editButton() { return edit_; }
    Gtk::Button& deleteButton();
    // The logins the list shows, in order.
    const std::vector<PasswordEntry>& listed() const { return visible_; }
    // Presses the row of the login, as a click on it does.
    void pressRow(const PasswordEntry& entry);

private:
    class Row;
    void buildHeader();
    void buildUnlocked();
    void buildNotice();
    void showDetail(const std::optional<PasswordEntry>& entry);

    PasswordManager& vault_;
    std::function<std::string()> profileNameText_;
    std::function<void(const PasswordEntry&)> requestDelete_;

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label profileName_;
    Gtk::Spinner spinner_;
    IconButton* import_ = nullptr;
    IconButton* add_ = nullptr;
    IconButton* lock_ = nullptr;

    Gtk::Box unlocked_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Box searchRow_{Gtk::Orientation::HORIZONTAL, 7};
    Gtk::Entry search_;
    IconButton* clear_ = nullptr;
    Gtk::Label count_;
    Gtk::Box empty_{Gtk::Orientation::VERTICAL, 13};
    Gtk::Button emptyImport_{"import CSV…"};
    Gtk::Button emptyAdd_{"add password"};
    Gtk::Box listRow_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box listColumn_{Gtk::Orientation::VERTICAL, 0};
    Gtk::ListView* list_ = nullptr;
    std::unique_ptr<IndexListModel> model_;
    Gtk::Label noMatches_{"no matches"};
    Gtk::Box detailSlot_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Label selectHint_{"select a login"};
    Gtk::Box detail_{Gtk::Orientation::VERTICAL, 19};
    PasswordSiteMark* detailMark_ = nullptr;
    Gtk::Label detailName_;
    Gtk::Label detailOrigin_;
    Gtk::Label detailUsername_;
    Gtk::Label passwordText_;
    Gtk::Box notesBlock_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label notesText_;
    IconButton* reveal_ = nullptr;
    IconButton* copy_ = nullptr;
    Gtk::Box actions_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button edit_;
    IconButton* delete_ = nullptr;
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL, 6};

    Gtk::Box notice_{Gtk::Orientation::VERTICAL, 13};
    TarnveldIcon* noticeIcon_ = nullptr;
    Gtk::Label noticeTitle_;
    Gtk::Label noticeLine_;
    Gtk::Button unlock_;
    Gtk::Label noticeHint_{"import a passwords CSV after unlocking"};

    std::vector<PasswordEntry> visible_;
    std::optional<PasswordEntry> detailed_;
    bool showingSearch_ = false;
    ViewUpdate refresh_;
    std::vector<sigc::connection> changes_;
};

}  // namespace mirl
