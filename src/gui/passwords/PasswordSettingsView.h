#pragma once

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/passwords/PasswordVault.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class ConcealedCopy;
class DestructiveAlert;
class OwnerAuthentication;
class PasswordClipboard;
class PasswordEditorView;
class PasswordImportView;
class PasswordManager;
class PasswordVaultPanel;
class WindowContext;

// The passwords section of the settings: the saved logins of the window's selected profile, the
// manager's error and status lines under them, and the three switches every profile shares. It
// owns its password manager, keeps it on the window's profile and locks it when it is left,
// when the application or the session goes away and when the screens sleep; it presents the
// editor and the import review while the manager has a draft or a review, and asks before a
// login is deleted.
class PasswordSettingsView : public Gtk::Box {
public:
    struct Services {
        PasswordVault& vault;
        OwnerAuthentication& owner;
        // None: the desktop's clipboard.
        PasswordClipboard* clipboard = nullptr;
        // Asks for a CSV file; none: the desktop's file chooser.
        std::function<void(std::function<void(const std::filesystem::path&)>)> chooseCSVFile;
        // After a password setting changed: the window's offers end and every live tab gets its
        // page scripts afresh. None: nothing to redo.
        std::function<void()> reinstallUserScripts;
    };

    PasswordSettingsView(WindowContext& store, Services services);
    ~PasswordSettingsView() override;

    // The services the window's application and environment give; none without a vault.
    static std::optional<Services> servicesOf(WindowContext& store);

    PasswordManager& manager() { return *vault_; }
    PasswordVaultPanel& panel() { return *panel_; }
    Gtk::Label& errorLine() { return error_; }
    Gtk::Label& statusLine() { return status_; }
    Gtk::Switch& savePasswordsSwitch() { return savePasswords_; }
    Gtk::Switch& autofillSwitch() { return autofill_; }
    Gtk::Box& savedPasswordsSection() { return saved_; }
    PasswordEditorView* editor() { return editor_.get(); }
    PasswordImportView* importReview() { return import_.get(); }
    DestructiveAlert* deleteConfirmation() { return deletion_; }
    const std::optional<PasswordEntry>& deletion() const { return deletionEntry_; }

    void requestDelete(const PasswordEntry& entry);
    // The confirmation's answers.
    void confirmDelete();
    void cancelDelete();

private:
    void followProfile();
    void followSheets();
    void followLines();
    void followPreferences();
    void dismissDeletion();
    void chooseFile(std::function<void(const std::filesystem::path&)> chosen);
    Gtk::Window* parentWindow();
    void addSwitch(Gtk::Switch& control, const char* text, const char* identifier);

    WindowContext& store_;
    Services services_;
    std::unique_ptr<PasswordClipboard> ownClipboard_;
    std::unique_ptr<ConcealedCopy> copy_;
    std::unique_ptr<PasswordManager> vault_;
    std::unique_ptr<PasswordVaultPanel> panel_;
    std::unique_ptr<PasswordEditorView> editor_;
    std::unique_ptr<PasswordImportView> import_;
    std::optional<PasswordEntry> deletionEntry_;
    DestructiveAlert* deletion_ = nullptr;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    // The file chooser is open: where the desktop shows it in a window of its own (the portal),
    // the application counts as inactive meanwhile.
    bool choosing_ = false;
    bool savePasswordsSeen_ = true;
    bool writing_ = false;

    Gtk::Box saved_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label error_;
    Gtk::Label status_;
    Gtk::Box autofillSection_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Switch savePasswords_;
    Gtk::Switch autofill_;
    std::vector<sigc::connection> connections_;
    ViewUpdate preferencesUpdate_;
    // Closed sheets go a turn later: they may be what closed them.
    ViewUpdate sheetsGone_;
};

}  // namespace mirl
