#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "gui/ui/PopUpButton.h"

namespace mirl {

class BrowserWindowState;
class WindowContext;

// One remembered application in the settings: its icon and name, the pop-up of its choice for
// links and a button that forgets it. It acts on the window's current profile and follows the
// window's changes; while the window has no choice for the key, it shows nothing.
class ExternalAppLinkSettingsRow : public Gtk::Box {
public:
    ExternalAppLinkSettingsRow(WindowContext& window, std::string identity);
    ~ExternalAppLinkSettingsRow() override;

    const std::string& identity() const { return identity_; }
    // Reads the window's choice again.
    void refresh();

    PopUpButton& picker() { return picker_; }
    Gtk::Button& resetButton() { return reset_; }
    Gtk::Label& nameLabel() { return name_; }

private:
    void choose(std::size_t index);
    void scheduleRefresh();

    WindowContext& window_;
    // The settings may outlive the window: nothing is read or written once it is gone.
    std::weak_ptr<BrowserWindowState*> windowAlive_;
    std::string identity_;
    std::string shownPath_;
    Gtk::Image icon_;
    Gtk::Label name_;
    Gtk::Box spacer_;
    PopUpButton picker_;
    Gtk::Button reset_;
    sigc::connection windowChanged_;
    sigc::connection applicationChanged_;
    sigc::connection pending_;
};

}  // namespace mirl
