/*
 * Builds the sheet that edits one profile, and the presenter that opens and closes that sheet.
 * Controls write into the working copy `values_`, and the show methods push it back to the
 * widgets; the profile itself changes only when `save()` hands the copy to the window. Icon import
 * and deletion finish later through callbacks, which hold a weak handle from `lifetime_` and do
 * nothing to an editor that has gone. Each way out ends in `close()`, whose `closed` callback lets
 * the presenter release the editor and clear the edited id. The presenter's `follow()` is the one
 * place that compares the id, the profile list and the open editor.
 */
#include "gui/profiles/ProfileEditor.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/separator.h>

#include "core/app/BrowserApplication.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/Desktop.h"
#include "core/base/ExceptionText.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileIconImport.h"
#include "core/sync/ICloudSync.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/profiles/ProfileIcon.h"
#include "gui/profiles/ProfileThemeControlsView.h"
#include "gui/profiles/TarnveldPicker.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ParentWindow.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

namespace editor_support {

// Looks the id up in the current list on each call, so a caller can tell whether a profile is
// still there after a deletion or a change of the list.
bool profileExists(const ApplicationState& application, const Uuid& id) {
    for (const auto& profile : application.profiles.get())
        if (profile.id == id) return true;
    return false;
}

}  // namespace editor_support

using namespace editor_support;

// The cast gives null when the window's application is not a `BrowserApplication`; deletion is
// then off, while editing works as usual. `privateMode_` is read once and decides which optional
// widgets exist: `privateColor_` only in private mode, `delete_` only outside it.
ProfileEditor::ProfileEditor(Gtk::Window* parent, WindowContext& window, const Uuid& profileID)
    : SheetWindow([this] { cancel(); }),
      window_(window),
      application_(dynamic_cast<BrowserApplication*>(&window.application)),
      profileID_(profileID),
      privateMode_(window.profileRecord(profileID).privateMode) {
    set_name("profile-editor");
    set_title("edit profile");
    set_modal(true);
    set_resizable(false);
    setParentWindow(*this, parent);
    set_default_size(520, -1);
    add_css_class("mirl-profile-editor");

    installStyleSheet("css/profiles.css");
    content_.set_margin(24);
    // The margin of 24 on both sides takes 48 from the default width of 520, which leaves 472 for
    // the content.
    content_.set_size_request(520 - 48, -1);
    header_.set_valign(Gtk::Align::CENTER);
    iconSlot_.set_hexpand(false);
    header_.append(iconSlot_);
    name_.set_placeholder_text("profile name");
    name_.set_has_frame(false);
    name_.add_css_class("mirl-profile-name-field");
    name_.set_hexpand(true);
    setAccessibleLabel(name_, "profile name");
    // This also runs when `showValues()` sets the text, which then writes the same name back. Save
    // is re-evaluated on each keystroke, and stays off during a deletion whatever the name is.
    name_.signal_changed().connect([this] {
        values_.name = name_.get_text();
        save_.set_sensitive(!deleting_ && ProfileEditorModel::canSave(values_.name));
    });
    // The entry handles Return itself; `save()` repeats the name check, since this route does not
    // depend on the button being sensitive.
    name_.signal_activate().connect([this] { save(); });
    header_.append(name_);
    content_.append(header_);

    if (privateMode_) {
        privateColor_ = Gtk::make_managed<Gtk::CheckButton>("use profile color in private browsing");
        privateColor_->signal_toggled().connect(
            [this] { values_.privateUsesProfileColor = privateColor_->get_active(); });
        auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        group->append(*privateColor_);
        auto* caption = Gtk::make_managed<Gtk::Label>("appearance changes last until this private session ends.");
        caption->add_css_class("caption");
        caption->add_css_class("dim-label");
        caption->set_xalign(0);
        group->append(*caption);
        form_.append(*group);
    }
    controls_ = Gtk::make_managed<ProfileThemeControlsView>(window.application.environment().mainQueue,
                                                           ProfileThemeControlsView::Options{});
    controls_->setDark(windowDrawsDark(window));
    controls_->setReduceMotion(window.application.environment().desktop.reduceMotion);
    controls_->changed.connect([this](const ThemeValues& theme) { values_.theme = theme; });
    form_.append(*controls_);
    form_.append(*Gtk::make_managed<Gtk::Separator>());
    auto* iconHeading = Gtk::make_managed<Gtk::Label>("profile icon");
    iconHeading->add_css_class("heading");
    iconHeading->set_xalign(0);
    form_.append(*iconHeading);
    import_.signal_clicked().connect([this] { chooseFile(); });
    iconButtons_.append(import_);
    remove_.signal_clicked().connect([this] { removeImage(); });
    iconButtons_.append(remove_);
    importSpinner_.set_visible(false);
    iconButtons_.append(importSpinner_);
    form_.append(iconButtons_);
    iconError_.add_css_class("mirl-error-text");
    iconError_.set_xalign(0);
    iconError_.set_wrap(true);
    iconError_.set_visible(false);
    form_.append(iconError_);
    // The picker asks for the current glyph through the first callback instead of keeping a copy,
    // so `showIcon()` must tell it to refresh after `values_.icon` changes.
    picker_ = Gtk::make_managed<TarnveldPicker>([this] { return values_.icon; },
                                                [this](const std::string& glyph) { chooseGlyph(glyph); }, 240);
    form_.append(*picker_);
    scroller_.set_child(form_);
    // The form never scrolls sideways. It takes its natural height up to 580 and scrolls beyond
    // that, so the header and footer, which lie outside the scroller, stay in view.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_propagate_natural_height(true);
    scroller_.set_max_content_height(580);
    content_.append(scroller_);

    deletionError_.add_css_class("mirl-error-text");
    deletionError_.set_xalign(0);
    deletionError_.set_wrap(true);
    deletionError_.set_visible(false);
    content_.append(deletionError_);

    if (!privateMode_) {
        delete_ = Gtk::make_managed<Gtk::Button>("delete profile…");
        delete_->add_css_class("destructive-action");
        const bool canDelete = application_ && application_->canDeleteProfile(profileID_);
        delete_->set_sensitive(canDelete);
        delete_->set_tooltip_text(ProfileEditorModel::deleteHelp(canDelete));
        // The reason shows where the pointer can't reach a disabled button's tooltip too.
        gtk_accessible_update_property(GTK_ACCESSIBLE(delete_->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       ProfileEditorModel::deleteHelp(canDelete).c_str(), -1);
        delete_->signal_clicked().connect([this] { confirmDeletion(); });
        footer_.append(*delete_);
    }
    deleteSpinner_.set_visible(false);
    footer_.append(deleteSpinner_);
    cancel_.signal_clicked().connect([this] { cancel(); });
    footer_.append(cancel_);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    footer_.append(*space);
    save_.add_css_class("suggested-action");
    save_.signal_clicked().connect([this] { save(); });
    footer_.append(save_);
    content_.append(footer_);
    set_child(content_);
    set_default_widget(save_);

    // Comes last because filling the form uses `controls_`, which is created above.
    load();
}

// The lifetime ends before the alert is dismissed, so a response caused by the dismissal finds no
// editor and can't start a deletion on a half-destroyed one.
ProfileEditor::~ProfileEditor() {
    lifetime_.end();
    if (deletionAlert_) deletionAlert_->dismiss();
}

// Replaces the whole working copy, so unsaved changes are lost when this is called again.
void ProfileEditor::load() {
    values_ = ProfileEditorModel::load(window_.profileRecord(profileID_));
    showValues();
}

void ProfileEditor::showValues() {
    name_.set_text(values_.name);
    if (privateColor_) privateColor_->set_active(values_.privateUsesProfileColor);
    controls_->setValues(values_.theme);
    showIcon();
    save_.set_sensitive(!deleting_ && ProfileEditorModel::canSave(values_.name));
}

// Rebuilds the icon from scratch and brings what depends on it into line: the import label, the
// remove button and the picker's selection. Call it after each change to the glyph or the picture.
void ProfileEditor::showIcon() {
    while (auto* child = iconSlot_.get_first_child()) iconSlot_.remove(*child);
    // A throwaway profile carries just the fields set here, so the unsaved choice is drawn by the
    // same widget as a stored profile.
    Profile shown;
    shown.emoji = values_.icon;
    shown.customIconPNG = values_.customIconPNG;
    shown.privateMode = privateMode_;
    iconSlot_.append(*Gtk::make_managed<ProfileIcon>(shown, 32));
    const bool hasImage = values_.customIconPNG.has_value();
    import_.set_label(hasImage ? "replace image…" : "import PNG or SVG…");
    remove_.set_visible(hasImage);
    if (picker_) picker_->refreshSelection();
}

void ProfileEditor::save() {
    if (deleting_ || !ProfileEditorModel::canSave(values_.name)) return;
    // The update gets its own copy and does not reach back into the editor.
    const auto values = values_;
    window_.updateProfile(profileID_, [values](Profile& profile) { ProfileEditorModel::apply(values, profile); });
    close();
}

// A running deletion can't be cancelled, so the sheet stays until its callback decides. That
// callback uses `close()`, which has no such check.
void ProfileEditor::cancel() {
    if (deleting_) return;
    close();
}

void ProfileEditor::close() {
    // Makes `closed` run at most once, even if hiding the window or a second button press leads
    // back here.
    if (closing_) return;
    closing_ = true;
    hide();
    // The presenter lets go of the editor; it may be destroyed right after this returns.
    if (auto done = closed) done();
}

void ProfileEditor::chooseFile() {
    if (importing_) return;
    chooser_ = Gtk::FileChooserNative::create("import PNG or SVG", *this, Gtk::FileChooser::Action::OPEN, "import",
                                             "cancel");
    auto png = Gtk::FileFilter::create();
    png->set_name("PNG");
    png->add_mime_type("image/png");
    png->add_suffix("png");
    auto svg = Gtk::FileFilter::create();
    svg->set_name("SVG");
    svg->add_mime_type("image/svg+xml");
    svg->add_suffix("svg");
    auto both = Gtk::FileFilter::create();
    both->set_name("PNG or SVG");
    both->add_suffix("png");
    both->add_suffix("svg");
    chooser_->add_filter(both);
    chooser_->add_filter(png);
    chooser_->add_filter(svg);
    chooser_->signal_response().connect([this](int response) {
        // The file is read before `chooser_` is dropped, as the chooser is the source of the
        // choice.
        auto file = chooser_->get_file();
        chooser_.reset();
        if (response != static_cast<int>(Gtk::ResponseType::ACCEPT) || !file) return;
        // GIO gives an empty path for a file without a local one, such as one on a network
        // location, and the importer works on paths.
        if (file->get_path().empty()) {
            iconChoiceFailed("The file isn’t on this computer.");
            return;
        }
        importIcon(file->get_path());
    });
    chooser_->show();
}

void ProfileEditor::iconChoiceFailed(const std::string& message) {
    iconError_.set_text(message);
    iconError_.set_visible(true);
}

// Disables all ways to change the icon together, so a glyph or a second file can't be chosen while
// a result is pending that would overwrite it. The name and theme stay editable.
void ProfileEditor::setImporting(bool importing) {
    importing_ = importing;
    iconButtons_.set_sensitive(!importing);
    picker_->set_sensitive(!importing);
    importSpinner_.set_visible(importing);
    importSpinner_.set_spinning(importing);
}

void ProfileEditor::importIcon(const std::filesystem::path& path) {
    if (importing_) return;
    setImporting(true);
    iconError_.set_visible(false);
    auto& queue = window_.application.environment().mainQueue;
    // The worker must not touch the editor or its widgets. It carries the path, the queue and this
    // handle; the handle is only locked on the main queue, where the editor lives.
    std::weak_ptr<ProfileEditor*> alive = lifetime_.weak();
    window_.application.environment().background.run([path, &queue, alive] {
        std::optional<Bytes> png;
        try {
            png = ProfileIconImport::importCustomIcon(path);
        } catch (const std::exception&) {
        }
        queue.post([alive, png = std::move(png)] {
            auto held = alive.lock();
            // Both tests are needed: the handle may have expired, or it may still exist with its
            // pointer cleared.
            if (!held || !*held) return;
            ProfileEditor& editor = **held;
            editor.setImporting(false);
            if (!png) {
                editor.iconChoiceFailed(ProfileEditorModel::iconImportFailure);
                return;
            }
            // The glyph stays as the fallback.
            editor.values_.customIconPNG = *png;
            editor.showIcon();
        });
    });
}

// The glyph in `values_.icon` is untouched, so the icon falls back to it.
void ProfileEditor::removeImage() {
    values_.customIconPNG.reset();
    showIcon();
}

// The picture goes too, because a profile with a custom picture shows that in preference to its
// glyph. An earlier import error no longer applies and is hidden.
void ProfileEditor::chooseGlyph(const std::string& glyph) {
    values_.icon = glyph;
    values_.customIconPNG.reset();
    iconError_.set_visible(false);
    showIcon();
}

void ProfileEditor::confirmDeletion() {
    // Without a delete button, as in private mode, this does nothing. `deletionAlert_` stays set
    // until the alert answers, which prevents a second alert on top of the first.
    if (!delete_ || deleting_ || deletionAlert_) return;
    const bool synced = application_ && application_->cloudSync().enabled.get();
    DestructiveAlert::AlertTexts texts{ProfileEditorModel::deletionTitle(window_.profileRecord(profileID_).name),
                                       ProfileEditorModel::deletionMessage(synced),
                                       {"delete profile", "cancel"},
                                       0,
                                       1};
    std::weak_ptr<ProfileEditor*> alive = lifetime_.weak();
    deletionAlert_ = DestructiveAlert::presentAlert(this, texts, [alive](int response) {
        auto held = alive.lock();
        if (!held || !*held) return;
        (*held)->deletionAlert_ = nullptr;
        if (response == 1000) (*held)->deleteProfile();
    });
}

void ProfileEditor::setDeleting(bool deleting) {
    deleting_ = deleting;
    content_.set_sensitive(!deleting);
    deleteSpinner_.set_visible(deleting);
    deleteSpinner_.set_spinning(deleting);
    save_.set_sensitive(!deleting && ProfileEditorModel::canSave(values_.name));
}

// Starts the deletion and sorts its result into three cases: done, failed with the profile still
// listed, or failed after the profile had left the list. Only the second keeps the sheet open,
// with the error shown in it.
void ProfileEditor::deleteProfile() {
    if (!application_ || deleting_) return;
    setDeleting(true);
    std::weak_ptr<ProfileEditor*> alive = lifetime_.weak();
    WindowContext* window = &window_;
    auto windowAlive = window_.weakHandle();
    const Uuid id = profileID_;
    ApplicationState* application = application_;
    application_->deleteProfile(id, [alive, window, windowAlive, id, application](std::exception_ptr error) {
        auto held = alive.lock();
        // The editor may be gone by now: once the profile leaves the list, the presenter's
        // `follow()` can close it before this callback runs. The window is therefore reached
        // through its own handle, not through the editor.
        ProfileEditor* editor = held ? *held : nullptr;
        if (!error) {
            if (editor) {
                editor->setDeleting(false);
                editor->close();
            }
            return;
        }
        const std::string message = exceptionText(error, "");
        if (profileExists(*application, id)) {
            if (!editor) return;
            editor->setDeleting(false);
            editor->deletionError_.set_text(message);
            editor->deletionError_.set_visible(true);
            return;
        }
        // The profile went, its clean-up did not finish: the window says so.
        if (auto state = windowAlive.lock(); state && *state) window->error = ProfileEditorModel::pendingCleanupMessage(message);
        if (editor) {
            editor->setDeleting(false);
            editor->close();
        }
    });
}

ProfileEditorPresenter::ProfileEditorPresenter(Gtk::Window& window, WindowContext& state,
                                               Published<std::optional<Uuid>>& editing)
    : window_(window), state_(state), editing_(editing) {
    // Both signals lead to the same method, which works from the current state, so it doesn't
    // matter which fires first or how often. The direct call below covers an id that was set
    // before the presenter existed.
    editingChanges_ = editing_.changed().connect([this] { follow(); });
    profiles_ = state_.application.profiles.changed().connect([this] { follow(); });
    follow();
}

ProfileEditorPresenter::~ProfileEditorPresenter() {
    // The signals are cut first, so nothing can call `follow()` and open a new editor while this
    // one is being destroyed.
    editingChanges_.disconnect();
    profiles_.disconnect();
    editor_.reset();
}

void ProfileEditorPresenter::follow() {
    auto id = editing_.get();
    // An editor whose profile is gone closes.
    if (id && !profileExists(state_.application, *id)) {
        // Clearing the id signals a change, which brings `follow()` back without an id; that call
        // is the one that closes the editor.
        editing_ = std::nullopt;
        return;
    }
    // Covers both an id that was cleared and one that moved to another profile. Going from profile
    // A to B drops A's editor here and creates B's further down in the same call.
    if (editor_ && (!id || editor_->profileID() != *id)) {
        auto closing = std::move(editor_);
        // Without this, the outgoing editor's callback could clear the id that has just been set
        // for the next one.
        closing->closed = nullptr;
        closing->hide();
    }
    if (!id || editor_) return;
    editor_ = std::make_unique<ProfileEditor>(&window_, state_, *id);
    editor_->closed = [this] {
        // Going on a later turn: the editor is still inside its own handler.
        auto done = std::shared_ptr<ProfileEditor>(editor_.release());
        Glib::signal_idle().connect_once([done] {});
        if (editing_.get()) editing_ = std::nullopt;
    };
    editor_->present();
}

}  // namespace mirl
