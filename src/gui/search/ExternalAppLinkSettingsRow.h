#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/ui/PopUpButton.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserWindowState;
class WindowContext;

// One remembered application in the settings: its icon and name, the pop-up of its choice for
// links and a button that forgets it. It acts on the window's current profile and follows the
// preferences, the profiles and the window's choice of profile; while the window has no choice
// for the key, it shows nothing.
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
    bool updatePending() const { return update_.pending(); }

private:
    void choose(std::size_t index);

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
    ViewUpdate update_{[this] { refresh(); }};
    std::vector<sigc::connection> changes_;
};

// Connects `changed` to what the app link settings of a window show: the preferences, the
// profiles, the application's windows and the window's choice of profile.
std::vector<sigc::connection> connectExternalAppLinkChanges(WindowContext& window, const std::function<void()>& changed);

}  // namespace mirl
