#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/BrowserPreferences.h"
#include "core/windows/ApplicationState.h"
#include "gui/settings/SettingsControls.h"
#include "gui/ui/SelectedValuePicker.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class WindowContext;
class ProfileEditor;
class SettingsRoot;

// One section's form: its groups of rows over the window's preferences and current profile.
// It keeps no copy of a setting: after a change of the preferences, the profiles, the busy
// profiles or the window's profile each row reads its value anew, once per turn.
class SettingsPane : public Gtk::Box {
public:
    SettingsPane(WindowContext& window, SettingsRoot& root);
    ~SettingsPane() override;

    using Read = std::function<bool(const BrowserPreferences&)>;
    using Write = std::function<void(BrowserPreferences&, bool)>;
    using Picker = SelectedValuePicker<std::string>;
    struct Choice {
        std::string value;
        std::string title;
    };

    // Runs at every refresh, after the rows above have read their values.
    void onRefresh(std::function<void()> refresh);
    void refresh();
    bool updatePending() const { return update_.pending(); }

protected:
    // Refreshes the pane a turn after `changed` fires, with the changes of the same turn.
    void refreshOn(sigc::signal<void()>& changed);
    WindowContext& window() { return window_; }
    SettingsRoot& root() { return root_; }
    SettingsGroup& group(const std::string& header);
    // A switch over one preference: shows `read`, stores through `write` and schedules a save.
    SettingsSwitchRow& addSwitch(SettingsGroup& group, const std::string& label, const std::string& anchor,
                                 Read read, Write write);
    // A menu over one preference, by the value's text.
    Picker& addPicker(SettingsGroup& group, const std::string& label, const std::string& anchor,
                      std::vector<Choice> choices, std::function<std::string(const BrowserPreferences&)> read,
                      std::function<void(BrowserPreferences&, const std::string&)> write,
                      std::function<std::string(const BrowserPreferences&)> shownTitle = {});
    // Shows the editor of a profile over the settings, one at a time.
    void openProfileEditor(const Uuid& profileID);

private:
    WindowContext& window_;
    SettingsRoot& root_;
    std::vector<std::function<void()>> refreshers_;
    std::unique_ptr<ProfileEditor> editor_;
    ViewUpdate update_{[this] { refresh(); }};
    std::vector<sigc::connection> connections_;
};

// The pane of a section; an unknown key gives the advanced pane.
std::unique_ptr<Gtk::Widget> makeSettingsPane(const std::string& section, WindowContext& window,
                                              SettingsRoot& root, const WindowActions& actions);

std::unique_ptr<Gtk::Widget> makeGeneralPane(WindowContext& window, SettingsRoot& root);
std::unique_ptr<Gtk::Widget> makeAppearancePane(WindowContext& window, SettingsRoot& root);
std::unique_ptr<Gtk::Widget> makeSidebarPane(WindowContext& window, SettingsRoot& root);
std::unique_ptr<Gtk::Widget> makeSearchPane(WindowContext& window, SettingsRoot& root);
std::unique_ptr<Gtk::Widget> makeProfilesPane(WindowContext& window, SettingsRoot& root,
                                              const WindowActions& actions);
std::unique_ptr<Gtk::Widget> makeWebsitesPane(WindowContext& window, SettingsRoot& root);
std::unique_ptr<Gtk::Widget> makePrivacyPane(WindowContext& window, SettingsRoot& root,
                                             const WindowActions& actions);
std::unique_ptr<Gtk::Widget> makeExtensionsPane(WindowContext& window, SettingsRoot& root);
std::unique_ptr<Gtk::Widget> makeAdvancedPane(WindowContext& window, SettingsRoot& root);
// Sync with the user's server: its account, switch, status, other computers' tabs and repairs.
std::unique_ptr<Gtk::Widget> makeSyncPane(WindowContext& window, SettingsRoot& root,
                                          const WindowActions& actions);
// A section whose subsystem this version lacks: its caption says so.
std::unique_ptr<Gtk::Widget> makeUnavailablePane(WindowContext& window, SettingsRoot& root);

}  // namespace mirl
