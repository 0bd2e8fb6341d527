#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/base/MainQueue.h"
#include "gui/ui/SheetWindow.h"

namespace mirl {

class IconButton;
class PasswordManager;
class RandomSource;
class TarnveldIcon;

// The sheet that adds a saved login by hand or edits one. It keeps no login of its own: every
// field reads and writes the manager's draft, "save password" is the manager's save, and
// "cancel" (or closing the sheet any way) clears the draft. A revealed password hides itself
// after 30 seconds on the main queue's clock.
class PasswordEditorView : public SheetWindow {
public:
    static constexpr std::chrono::seconds revealLifetime{30};

    PasswordEditorView(Gtk::Window* parent, PasswordManager& vault, MainQueue& mainQueue,
                       RandomSource* random = nullptr);
    ~PasswordEditorView() override;

    void save();
    void cancel();
    void generate();
    void toggleShowing();
    bool showing() const { return showing_; }

    Gtk::Label& titleLabel() { return title_; }
    Gtk::Entry& titleField() { return titleField_; }
    Gtk::Entry& websiteField() { return website_; }
    Gtk::Entry& usernameField() { return username_; }
    Gtk::Entry& passwordField() { return password_; }
    Gtk::TextView& notesField() { return notes_; }
    Gtk::Button& revealButton();
    Gtk::DropDown& lengthPicker() { return length_; }
    Gtk::CheckButton& symbolsBox() { return symbols_; }
    Gtk::Button& generateButton() { return generate_; }
    Gtk::Label& errorLabel() { return error_; }
    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& cancelButton() { return cancel_; }

private:
    // Shows the draft and the manager's state in the controls.
    void follow();
    void setShowing(bool showing);

    PasswordManager& vault_;
    MainQueue& mainQueue_;
    RandomSource* random_;
    bool showing_ = false;
    bool writing_ = false;
    std::optional<MainQueue::TaskID> hideTimer_;

    Gtk::Box content_{Gtk::Orientation::VERTICAL, 20};
    Gtk::Label title_;
    Gtk::Grid form_;
    Gtk::Entry titleField_;
    Gtk::Entry website_;
    Gtk::Entry username_;
    Gtk::Entry password_;
    IconButton* reveal_ = nullptr;
    Gtk::DropDown length_;
    Gtk::CheckButton symbols_{"symbols"};
    Gtk::Button generate_;
    Gtk::TextView notes_;
    Gtk::Label hint_{"use an HTTPS website. login matching includes its full host and port."};
    Gtk::Label error_;
    Gtk::Button cancel_{"cancel"};
    Gtk::Button save_{"save password"};
    sigc::connection draftChanged_, errorChanged_, unlockedChanged_;
};

}  // namespace mirl
