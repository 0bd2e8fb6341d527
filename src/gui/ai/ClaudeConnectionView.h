#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/stringlist.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ai/ClaudeConnectionForm.h"
#include "gui/settings/SettingsControls.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class ClaudeAccount;

// The form that connects Claude with an API key, picks the model, refreshes the model list and
// disconnects. It does everything through the account and keeps only the text being typed,
// which it never writes anywhere.
class ClaudeConnectionView : public Gtk::Box {
public:
    explicit ClaudeConnectionView(ClaudeAccount& account);
    ~ClaudeConnectionView() override;

    Gtk::PasswordEntry& keyField() { return key_; }
    Gtk::Button& connectButton() { return connect_; }
    Gtk::Button& disconnectButton() { return disconnect_; }
    Gtk::DropDown& modelPicker() { return picker_; }
    SettingsActionButton& refreshButton() { return refresh_; }
    Gtk::Label& statusLabel() { return status_; }
    Gtk::Label& errorLabel() { return error_; }

private:
    void update();
    void connectTyped();

    ClaudeAccount& account_;
    Gtk::Box disconnected_{Gtk::Orientation::VERTICAL, 12};
    Gtk::PasswordEntry key_;
    Gtk::Box connectRow_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Button connect_{"connect Claude"};
    Gtk::LinkButton keysLink_;
    Gtk::Box connected_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Box statusRow_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label status_{"Claude connected"};
    Gtk::Button disconnect_{"disconnect"};
    Gtk::Box pickerRow_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label pickerTitle_{"model"};
    Glib::RefPtr<Gtk::StringList> pickerRows_;
    Gtk::DropDown picker_;
    SettingsActionButton refresh_;
    Gtk::Label note_;
    Gtk::Label error_;
    ClaudeModelPicker shownPicker_;
    bool showingPicker_ = false;
    ViewUpdate viewUpdate_{[this] { update(); }};
    sigc::connection change_;
};

}  // namespace mirl
