#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <vector>

#include "gui/ui/SheetWindow.h"

namespace mirl {

class DestructiveAlert;
class PasswordManager;

// The sheet that shows a CSV review before anything is written: how many logins would be
// imported and which, what was left out, whether saved accounts are skipped or replaced. Only its
// two switches are its own; cancelling or closing it drops the manager's review, and importing
// with "replace" on asks first.
class PasswordImportView : public SheetWindow {
public:
    PasswordImportView(Gtk::Window* parent, PasswordManager& vault);
    ~PasswordImportView() override;

    void cancel();
    // The import button: imports, or asks first when replacing.
    void confirm();
    // The confirmation's answer.
    void replaceAndImport();

    Gtk::Label& countLabel() { return count_; }
    Gtk::Box& rows() { return rows_; }
    Gtk::Box& summary() { return summary_; }
    Gtk::CheckButton& replaceBox() { return replace_; }
    Gtk::Label& replaceCaption() { return replaceCaption_; }
    Gtk::Button& importButton() { return import_; }
    Gtk::Button& cancelButton() { return cancel_; }
    DestructiveAlert* confirmation() { return confirmation_; }

private:
    void follow();
    void showEntries();

    PasswordManager& vault_;
    bool replacing_ = false;
    DestructiveAlert* confirmation_ = nullptr;

    Gtk::Box content_{Gtk::Orientation::VERTICAL, 18};
    Gtk::Box body_{Gtk::Orientation::VERTICAL, 18};
    Gtk::Label count_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Box summary_{Gtk::Orientation::VERTICAL, 5};
    Gtk::Box replaceGroup_{Gtk::Orientation::VERTICAL, 4};
    Gtk::CheckButton replace_;
    Gtk::Label replaceCaption_;
    Gtk::Label warning_;
    Gtk::Button cancel_{"cancel"};
    Gtk::Button import_;
    sigc::connection reviewChanged_, stateChanged_, busyChanged_, entriesChanged_;
};

}  // namespace mirl
