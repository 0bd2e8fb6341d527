#pragma once

#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

namespace mirl {

class BrowserWindowState;
class ExternalAppLinksSection;
class PasswordSettingsView;
class SettingsView;

// The one settings window: fixed at 820 by 680, showing the settings of one browser window.
// Ctrl+F and Ctrl+1…9 reach the search field and the sections wherever the focus is (not while
// an input method composes in a field); Escape closes it. Once the pane's heading has scrolled
// away, its title shows in the titlebar.
class MirlSettingsWindow final : public Gtk::Window {
public:
    MirlSettingsWindow();
    ~MirlSettingsWindow() override;

    // Makes the content anew for the window state at the section (an unknown one is "general").
    void showSection(BrowserWindowState& state, const std::string& section);
    std::string section() const;
    SettingsView* view() { return view_.get(); }
    // The applications' section while the websites section shows; none otherwise.
    ExternalAppLinksSection* appLinks();
    // The passwords pane while the passwords section shows; none otherwise.
    PasswordSettingsView* passwords();
    Gtk::Revealer& titlebarHeading() { return titleRevealer_; }
    Gtk::Label& titlebarTitle() { return title_; }

private:
    bool shortcutPressed(unsigned key, Gdk::ModifierType state);
    void followTitlebar();
    void watchPreedit();

    Gtk::HeaderBar titlebar_;
    Gtk::Revealer titleRevealer_;
    Gtk::Label title_;
    std::unique_ptr<SettingsView> view_;
    sigc::connection rootChange_;
};

}  // namespace mirl
