/*
 * Ties a password manager of its own to the window's selected profile and shows that manager's
 * state in the pane. The constructor builds the clipboard, the concealed copy, the manager and the
 * panel in that order, because each is handed to the next, and then connects the signals. From
 * there the follow methods carry changes into the controls: profile, preferences, sheets and
 * message lines each have one. Deleting a login and choosing a CSV file start in the panel or the
 * manager and come back here, as both need a window to attach to. The destructor first cuts the
 * signals, then takes down what depends on the manager.
 */
#include "gui/passwords/PasswordSettingsView.h"

#include <gtkmm/filefilter.h>
#include <gtkmm/frame.h>

#include "core/base/Desktop.h"
#include "core/model/Profile.h"
#include "core/passwords/ConcealedCopy.h"
#include "core/passwords/PasswordManager.h"
#include "core/passwords/PasswordPresentation.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/passwords/GdkPasswordClipboard.h"
#include "gui/passwords/PasswordEditorView.h"
#include "gui/passwords/PasswordImportView.h"
#include "gui/passwords/PasswordVaultPanel.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

namespace {

// The alert response that counts as consent to delete; others are handled as a cancel.
constexpr int deletePasswordResponse = 1000;

// Styles a label as small wrapped text and returns it for nesting in append(). WORD_CHAR lets a
// long word without spaces, such as a web address, break instead of widening the pane.
Gtk::Label& caption(Gtk::Label& label, const char* cssClass) {
    label.add_css_class("caption");
    label.add_css_class(cssClass);
    label.set_xalign(0);
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    return label;
}

}  // namespace

// Fills in the vault and the owner check and leaves the other services at their defaults: the
// desktop's clipboard, the desktop's file chooser and no script reinstall. A caller that wants
// scripts redone has to set that callback itself.
std::optional<PasswordSettingsView::Services> PasswordSettingsView::servicesOf(WindowContext& store) {
    auto* vault = store.application.passwordVault();
    if (!vault) return std::nullopt;
    return Services{*vault, store.application.environment().owner};
}

PasswordSettingsView::PasswordSettingsView(WindowContext& store, Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 22),
      store_(store),
      services_(std::move(services)),
      preferencesUpdate_([this] { followPreferences(); }),
      sheetsGone_([this] {
          if (!vault_->draft.get()) editor_.reset();
          if (!vault_->review.get()) import_.reset();
      }) {
    set_name("passwords-pane");
    add_css_class("mirl-passwords-pane");
    installStyleSheet("css/passwords.css");
    auto& environment = store_.application.environment();
    // A clipboard passed in takes precedence and stays the caller's. The fallback is held in
    // ownClipboard_, which is declared before copy_ and therefore destroyed after it.
    PasswordClipboard* clipboard = services_.clipboard;
    if (!clipboard) {
        ownClipboard_ = std::make_unique<GdkPasswordClipboard>();
        clipboard = ownClipboard_.get();
    }
    copy_ = std::make_unique<ConcealedCopy>(*clipboard, environment.mainQueue);
    const Profile& profile = store_.selectedProfileRecord();
    PasswordManager::Services managerServices{services_.vault, services_.owner, environment.mainQueue,
                                              environment.background, copy_.get()};
    // Reads the flag at the time of each call, so the manager sees the current state and not the
    // one at construction.
    managerServices.applicationIsActive = [&desktop = environment.desktop] { return desktop.applicationActive; };
    managerServices.chooseCSVFile = [this](std::function<void(const std::filesystem::path&)> chosen) {
        chooseFile(std::move(chosen));
    };
    // The profile's id and private mode together decide which logins the manager serves;
    // followProfile() compares the same pair.
    vault_ = std::make_unique<PasswordManager>(std::move(managerServices), profile.id, profile.privateMode);

    // The saved logins, with the manager's lines under them.
    saved_.set_name("saved-passwords");
    // The name is looked up on each call, so a renamed profile is picked up without a new panel.
    // Deletion comes back to requestDelete(), so the panel's request leads to a question first.
    panel_ = std::make_unique<PasswordVaultPanel>(
        *vault_, [this] { return store_.selectedProfileRecord().name; },
        [this](const PasswordEntry& entry) { requestDelete(entry); });
    saved_.append(*panel_);
    saved_.append(caption(error_, "mirl-error-text"));
    saved_.append(caption(status_, "dim-label"));
    saved_.add_css_class("mirl-settings-group");
    append(saved_);

    // The switches every profile shares.
    auto* heading = Gtk::make_managed<Gtk::Label>("autofill · all profiles");
    heading->add_css_class("heading");
    heading->set_xalign(0);
    append(*heading);
    addSwitch(savePasswords_, "offer to save login passwords", "save-passwords");
    addSwitch(autofill_, "suggest saved logins", "autofill");
    // Linux has no system password picker: its switch stays hidden, its stored value kept.
    auto* help = Gtk::make_managed<Gtk::Label>(
        "fills require your password and stay on the exact HTTPS site. mirl never submits a form. changes apply "
        "to newly loaded pages.");
    autofillSection_.append(caption(*help, "dim-label"));
    autofillSection_.add_css_class("mirl-settings-group");
    append(autofillSection_);

    savePasswords_.property_active().signal_changed().connect([this] {
        // writing_ marks a change made by this view, not by the user; without the check, showing a
        // preference would store it again.
        if (writing_) return;
        auto preferences = store_.preferences();
        if (preferences.savePasswords == savePasswords_.get_active()) return;
        preferences.savePasswords = savePasswords_.get_active();
        store_.setPreferences(preferences);
        // Called directly so that savePasswordsSeen_ is updated now. The scheduled update that
        // follows the preference change then finds no difference and doesn't reinstall the scripts
        // a second time.
        followPreferences();
    });
    autofill_.property_active().signal_changed().connect([this] {
        if (writing_) return;
        auto preferences = store_.application.preferences();
        // The stored value is optional, and an unset one equals neither true nor false. So the
        // user's first toggle is always stored, even when it matches the effective default.
        if (preferences.autofillPasswords == std::optional(autofill_.get_active())) return;
        preferences.autofillPasswords = autofill_.get_active();
        store_.application.setPreferences(preferences);
        if (services_.reinstallUserScripts) services_.reinstallUserScripts();
    });
    // Taken from the stored preference so that the first followPreferences() doesn't mistake the
    // starting value for a change.
    savePasswordsSeen_ = store_.application.preferences().savePasswords;
    // The handlers above are already connected, so the initial values are set under the guard.
    writing_ = true;
    savePasswords_.set_active(savePasswordsSeen_);
    autofill_.set_active(store_.application.preferences().effectiveAutofillPasswords());
    writing_ = false;

    auto& desktop = environment.desktop;
    connections_.push_back(desktop.applicationDidResignActive.connect([this] {
        // The chooser the pane opened stands for the application: only the copied password goes.
        if (choosing_) {
            // The logins stay unlocked while the chooser is open, so the import can go on once a
            // file is picked.
            copy_->clear();
            return;
        }
        // Losing focus uses the conditional lock, so an authentication in progress isn't cut off.
        // The session and sleep signals below call lock() outright.
        vault_->lockUnlessAuthenticating();
        dismissDeletion();
    }));
    for (auto* signal : {&desktop.sessionDidResignActive, &desktop.screensDidSleep})
        connections_.push_back(signal->connect([this] {
            vault_->lock();
            dismissDeletion();
        }));
    // Both signals are needed: one reports another profile being selected, the other a change in
    // the profile records, such as the private mode of the selected one.
    connections_.push_back(store_.selectedProfileID.changed().connect([this] { followProfile(); }));
    connections_.push_back(store_.application.profiles.changed().connect([this] { followProfile(); }));
    connections_.push_back(store_.application.preferencesChanged().connect([this] { preferencesUpdate_.schedule(); }));
    connections_.push_back(vault_->draft.changed().connect([this] { followSheets(); }));
    connections_.push_back(vault_->review.changed().connect([this] { followSheets(); }));
    connections_.push_back(vault_->error.changed().connect([this] { followLines(); }));
    connections_.push_back(vault_->status.changed().connect([this] { followLines(); }));
    // Leaving the pane locks the logins.
    signal_unmap().connect([this] { vault_->lock(); });
    followLines();
}

PasswordSettingsView::~PasswordSettingsView() {
    // Disconnected first, because the steps below change the manager's state and would otherwise
    // call the follow methods on a view being torn down.
    for (auto& connection : connections_) connection.disconnect();
    if (chooser_) chooser_->hide();
    if (auto* alert = std::exchange(deletion_, nullptr)) alert->dismiss();
    // Both sheets hold a reference to the manager and disconnect from it in their destructors, so
    // they go while it still exists.
    editor_.reset();
    import_.reset();
    vault_->lock();
    // The panel sits inside saved_, which is declared later and would be destroyed first.
    // Resetting it here lets it leave a parent that is still alive.
    panel_.reset();
}

// Adds a row to the shared section in call order. The visible text also serves as the switch's
// accessible name, and the expanding label pushes the switch to the row's end.
void PasswordSettingsView::addSwitch(Gtk::Switch& control, const char* text, const char* identifier) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_name(identifier);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_hexpand(true);
    row->append(*label);
    control.set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(control, text);
    row->append(control);
    autofillSection_.append(*row);
}

// Null while the pane isn't placed in a window, since get_root() then returns null and the cast
// passes it on.
Gtk::Window* PasswordSettingsView::parentWindow() { return dynamic_cast<Gtk::Window*>(get_root()); }

void PasswordSettingsView::followProfile() {
    const Profile& profile = store_.selectedProfileRecord();
    // A change to some other part of the profile, such as its name, ends here and leaves the
    // manager's state alone.
    if (profile.id == vault_->profileID() && profile.privateMode == vault_->privateMode()) return;
    // The pending question is about a login of the previous setup, so it goes before the manager
    // is switched. The panel is refreshed last, to read the new state.
    dismissDeletion();
    vault_->configure(profile.id, profile.privateMode);
    panel_->update();
}

void PasswordSettingsView::followPreferences() {
    const auto& preferences = store_.application.preferences();
    // A change of whether logins are offered for saving reaches pages loaded from now on.
    if (preferences.savePasswords != savePasswordsSeen_) {
        // Recorded even when the pane isn't mapped, so a change seen while hidden isn't acted on
        // later. Setting it before the callback also keeps a nested call from reinstalling twice.
        savePasswordsSeen_ = preferences.savePasswords;
        if (get_mapped() && services_.reinstallUserScripts) services_.reinstallUserScripts();
    }
    // set_active() fires the same property signal as a click, so the guard is needed here too.
    writing_ = true;
    savePasswords_.set_active(preferences.savePasswords);
    autofill_.set_active(preferences.effectiveAutofillPasswords());
    writing_ = false;
}

// Matches the sheets to the manager's state: a draft without an editor opens one, an editor
// without a draft is hidden and later released, and the import sheet follows the review in the
// same way. When both exist or both are missing, nothing happens.
void PasswordSettingsView::followSheets() {
    // The sheets close a turn later: they may be the ones clearing the draft or the review.
    const auto& draft = vault_->draft.get();
    if (!draft && editor_) {
        editor_->set_visible(false);
        sheetsGone_.schedule();
    } else if (draft && !editor_) {
        editor_ = std::make_unique<PasswordEditorView>(parentWindow(), *vault_, store_.application.environment().mainQueue);
        editor_->present();
    }
    const auto& review = vault_->review.get();
    // The sheet's own cancel() can be what clears the review, with that method still running.
    // Destroying the sheet at this point would free the object under it, so it is just hidden.
    if (!review && import_) {
        import_->set_visible(false);
        sheetsGone_.schedule();
    } else if (review && !import_) {
        import_ = std::make_unique<PasswordImportView>(parentWindow(), *vault_);
        import_->present();
    }
}

void PasswordSettingsView::followLines() {
    const auto& error = vault_->error.get();
    error_.set_visible(error.has_value());
    // An absent message empties the label as well, so the hidden line keeps no old text.
    error_.set_text(error.value_or(""));
    const auto& status = vault_->status.get();
    status_.set_visible(status.has_value());
    status_.set_text(status.value_or(""));
}

void PasswordSettingsView::requestDelete(const PasswordEntry& entry) {
    // Ends an earlier question first, so there is one pending entry and one alert at a time.
    dismissDeletion();
    // A copy, so the question still names the right login if the panel rebuilds its rows while the
    // alert is open.
    deletionEntry_ = entry;
    DestructiveAlert::AlertTexts texts;
    texts.message = "delete this saved login?";
    texts.informativeText = deletePasswordMessage(entry);
    texts.buttons = {"delete password", "cancel"};
    texts.destructiveButton = 0;
    texts.cancelButton = 1;
    deletion_ = DestructiveAlert::presentAlert(parentWindow(), texts, [this](int response) {
        // Cleared before either answer is handled, because both paths dismiss whatever deletion_
        // points to and this alert has already been answered.
        deletion_ = nullptr;
        if (response == deletePasswordResponse)
            confirmDelete();
        else
            cancelDelete();
    });
}

// Takes the entry out of the member before removing it, so a repeated call finds nothing and
// deletes nothing. When called directly and not from the alert, it also closes the alert that is
// still open.
void PasswordSettingsView::confirmDelete() {
    if (auto entry = std::exchange(deletionEntry_, std::nullopt)) vault_->remove(*entry);
    if (auto* alert = std::exchange(deletion_, nullptr)) alert->dismiss();
}

void PasswordSettingsView::cancelDelete() { dismissDeletion(); }

void PasswordSettingsView::dismissDeletion() {
    // The entry goes before the alert: if dismissing led to an answer, confirmDelete() would have
    // nothing left to remove.
    deletionEntry_.reset();
    if (auto* alert = std::exchange(deletion_, nullptr)) alert->dismiss();
}

// A chooser supplied in the services replaces the dialog entirely, and choosing_ is then left
// untouched. Otherwise an earlier dialog is hidden and a new one takes its place.
void PasswordSettingsView::chooseFile(std::function<void(const std::filesystem::path&)> chosen) {
    if (services_.chooseCSVFile) return services_.chooseCSVFile(std::move(chosen));
    if (chooser_) chooser_->hide();
    choosing_ = false;
    chooser_ = Gtk::FileChooserNative::create("import passwords", Gtk::FileChooser::Action::OPEN, "review import",
                                              "cancel");
    if (auto* parent = parentWindow()) chooser_->set_transient_for(*parent);
    chooser_->set_modal(true);
    auto filter = Gtk::FileFilter::create();
    filter->set_name("comma-separated text");
    // A file passes the filter by either its MIME type or its suffix.
    filter->add_mime_type("text/csv");
    filter->add_suffix("csv");
    chooser_->add_filter(filter);
    chooser_->signal_response().connect([this, chosen = std::move(chosen)](int response) {
        // Reset before anything else, so that a cancelled dialog also restores the normal locking
        // on focus loss.
        choosing_ = false;
        auto file = chooser_->get_file();
        chooser_->hide();
        // Besides a cancelled dialog, this drops a file without a local path, for which get_path()
        // is empty; the callback takes a filesystem path and could not open it.
        if (response != static_cast<int>(Gtk::ResponseType::ACCEPT) || !file || file->get_path().empty())
            return;
        chosen(file->get_path());
    });
    // Set before show(), because opening the dialog can itself make the application inactive, and
    // that handler reads the flag.
    choosing_ = true;
    chooser_->show();
}

}  // namespace mirl
