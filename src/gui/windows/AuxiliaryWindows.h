#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

#include "core/base/Url.h"

namespace mirl {

class BrowserWindowState;
class ExternalAppLinksSection;
class PasswordSettingsView;

// Gives a widget its help text: the accessible label that tests and assistive tools find it
// by, also shown as its tooltip.
void setHelpText(Gtk::Widget& widget, const std::string& label);

// The About window: the word mark, the version line, the update button and the credits,
// whose links open as browser tabs.
class AboutWindow final : public Gtk::Window {
public:
    explicit AboutWindow(std::function<void(const Url&)> openURL);

    const Gtk::Label& versionLabel() const { return version_; }

private:
    Gtk::Button& addLink(Gtk::Box& row, const std::string& label, const Url& url, const std::string& accessible);

    std::function<void(const Url&)> openURL_;
    Gtk::HeaderBar titlebar_;
    Gtk::Box emptyTitle_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    Gtk::Image logo_;
    Gtk::Label wordMark_;
    Gtk::Label tagline_;
    Gtk::Label version_;
    Gtk::Button updates_;
    Gtk::Box spacer_{Gtk::Orientation::VERTICAL};
    Gtk::Box credits_{Gtk::Orientation::VERTICAL};
    Gtk::Label designedBy_;
    Gtk::Box links_{Gtk::Orientation::HORIZONTAL};
};

// The settings window: one fixed size, showing the settings of one browser window at a
// section. It names the section it was opened at; of the panes, the websites section shows
// the applications that links open and the passwords section (also reached by Ctrl+9) the saved
// passwords.
class SettingsWindow final : public Gtk::Window {
public:
    SettingsWindow();
    ~SettingsWindow() override;

    // Makes the content anew for the window state at the section.
    void showSection(BrowserWindowState& state, const std::string& section);
    const std::string& section() const { return section_; }
    // The applications' section while the websites section shows; none otherwise.
    ExternalAppLinksSection* appLinks() { return appLinks_.get(); }
    // The passwords pane while the passwords section shows; none otherwise.
    PasswordSettingsView* passwords() { return passwords_.get(); }

private:
    std::string section_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    Gtk::Label heading_;
    Gtk::Label detail_;
    std::unique_ptr<ExternalAppLinksSection> appLinks_;
    std::unique_ptr<PasswordSettingsView> passwords_;
    Gtk::ScrolledWindow passwordsScroller_;
    BrowserWindowState* state_ = nullptr;
};

}  // namespace mirl
