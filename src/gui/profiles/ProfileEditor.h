#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/profiles/ProfileEditorModel.h"
#include "gui/ui/SheetWindow.h"

namespace mirl {

class BrowserApplication;
class WindowContext;
class DestructiveAlert;
class ProfileThemeControlsView;
class TarnveldPicker;

// The sheet in which the user edits one profile: its name, colour, transparency and icon, and
// from which a regular profile is deleted. It works on a copy loaded when it opens; "save" (or
// Return) writes the copy in one update, "cancel" (or Escape) drops it.
class ProfileEditor : public SheetWindow {
public:
    ProfileEditor(Gtk::Window* parent, WindowContext& window, const Uuid& profileID);
    ~ProfileEditor() override;

    const Uuid& profileID() const { return profileID_; }
    const ProfileEditorValues& values() const { return values_; }

    void load();
    void save();
    void cancel();
    // Imports the picked file as the custom icon, off the main thread.
    void importIcon(const std::filesystem::path& path);
    // The importer's own failure.
    void iconChoiceFailed(const std::string& message);
    void removeImage();
    void chooseGlyph(const std::string& glyph);
    // Asks, then deletes.
    void confirmDeletion();
    void deleteProfile();

    Gtk::Entry& nameField() { return name_; }
    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& cancelButton() { return cancel_; }
    Gtk::Button* deleteButton() { return delete_; }
    Gtk::Button& importButton() { return import_; }
    Gtk::Button& removeImageButton() { return remove_; }
    Gtk::CheckButton* privateColorToggle() { return privateColor_; }
    const Gtk::Label& iconError() const { return iconError_; }
    const Gtk::Label& deletionError() const { return deletionError_; }
    ProfileThemeControlsView& themeControls() { return *controls_; }
    DestructiveAlert* deletionAlert() const { return deletionAlert_; }
    bool importing() const { return importing_; }
    bool deleting() const { return deleting_; }
    Gtk::Widget& header() { return header_; }

    // Runs when the editor has closed, for whoever presented it.
    std::function<void()> closed;

private:
    void close();
    void showValues();
    void showIcon();
    void chooseFile();
    void setImporting(bool importing);
    void setDeleting(bool deleting);

    WindowContext& window_;
    BrowserApplication* application_;
    const Uuid profileID_;
    const bool privateMode_;
    ProfileEditorValues values_;
    bool importing_ = false;
    bool deleting_ = false;
    bool closing_ = false;
    // Work that finishes after the editor closed finds it gone.
    Lifetime<ProfileEditor> lifetime_{this};

    Gtk::Box content_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Box iconSlot_;
    Gtk::Entry name_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box form_{Gtk::Orientation::VERTICAL, 20};
    Gtk::CheckButton* privateColor_ = nullptr;
    ProfileThemeControlsView* controls_ = nullptr;
    Gtk::Box iconButtons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button import_;
    Gtk::Button remove_{"remove image"};
    Gtk::Spinner importSpinner_;
    Gtk::Label iconError_;
    TarnveldPicker* picker_ = nullptr;
    Gtk::Label deletionError_;
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button* delete_ = nullptr;
    Gtk::Spinner deleteSpinner_;
    Gtk::Button cancel_{"cancel"};
    Gtk::Button save_{"save"};
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    DestructiveAlert* deletionAlert_ = nullptr;
};

// Shows the editor of a window while its `editingProfileID` (given as `editing`) holds an id,
// clears the id when the editor closes, and closes the editor when its profile is gone.
class ProfileEditorPresenter {
public:
    ProfileEditorPresenter(Gtk::Window& window, WindowContext& state,
                           Published<std::optional<Uuid>>& editing);
    ~ProfileEditorPresenter();
    ProfileEditorPresenter(const ProfileEditorPresenter&) = delete;
    ProfileEditorPresenter& operator=(const ProfileEditorPresenter&) = delete;

    ProfileEditor* editor() const { return editor_.get(); }

private:
    void follow();

    Gtk::Window& window_;
    WindowContext& state_;
    Published<std::optional<Uuid>>& editing_;
    std::unique_ptr<ProfileEditor> editor_;
    sigc::connection editingChanges_;
    sigc::connection profiles_;
};

}  // namespace mirl
