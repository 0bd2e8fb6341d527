#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "gui/ui/PopUpButton.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class WindowContext;
class SettingsRoot;
struct SettingsRootState;

// The settings' left column: the search field, the twelve sections (Up, Down, Home and End
// step through them) and the menu that switches the window's profile.
class SettingsSidebar : public Gtk::Box {
public:
    SettingsSidebar(WindowContext& window, SettingsRoot& root, WindowActions actions);
    ~SettingsSidebar() override;

    // Shows the root's state: the selected row, the search text, the clear button.
    void follow(const SettingsRootState& state);
    void followProfiles();

    Gtk::Entry& searchField() { return search_; }
    Gtk::Button& clearButton() { return clear_; }
    Gtk::Box& sectionList() { return list_; }
    Gtk::Button& sectionRow(const std::string& key) { return *rows_.at(key); }
    PopUpButton& profileSwitcher() { return profiles_; }

private:
    bool sectionKey(unsigned key);

    WindowContext& window_;
    WindowActions actions_;
    SettingsRoot& root_;
    Gtk::Box searchBox_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Entry search_;
    Gtk::Button clear_;
    Gtk::ScrolledWindow listScroller_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL};
    std::map<std::string, Gtk::Button*> rows_;
    Gtk::Box spacer_;
    PopUpButton profiles_{PopUpButton::Sizing::selectedTitle};
    std::vector<Uuid> profileIDs_;
    bool showing_ = false;
    std::vector<sigc::connection> connections_;
};

}  // namespace mirl
