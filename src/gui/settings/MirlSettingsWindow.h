#pragma once

#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>

#include "core/base/AnimatedValue.h"
#include "core/settings/SettingsPaneRules.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class WindowContext;
class ExternalAppLinksSection;
class PasswordSettingsView;
class SettingsView;

// The pane's heading as the titlebar shows it once the pane has scrolled past it: it fades in
// while sliding 6 points down into place, and fades out sliding up; at once while the desktop
// doesn't animate. It redraws only itself.
class SettingsTitlebarHeading : public Gtk::Widget {
public:
    SettingsTitlebarHeading();
    ~SettingsTitlebarHeading() override;

    void setPromoted(bool promoted);
    bool promoted() const { return promoted_; }
    Gtk::Label& label() { return label_; }
    // How far in it stands now: 0 hidden, 1 shown.
    double shown() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Label label_;
    bool promoted_ = false;
    AnimatedValue shown_{0};
    guint tick_ = 0;
};

// The one settings window: fixed at 820 by 680 (less tall on a short screen), showing the settings of one
// browser window. Ctrl+F and Ctrl+1…9 reach the search field and the sections wherever the focus is (not
// while an input method composes in a field); Escape closes it. Once the pane's heading has scrolled away,
// its title shows in the titlebar.
class MirlSettingsWindow final : public Gtk::Window {
public:
    MirlSettingsWindow();
    ~MirlSettingsWindow() override;

    // Makes the content anew for the window state at the section (an unknown one is "general").
    void showSection(WindowContext& state, WindowActions actions, const std::string& section);
    // Opens over its browser window and stays above it, within the work area of that window's
    // monitor, as tall as that area lets it be; shown already, it stays where it is.
    void placeOver(Gtk::Window* owner);
    // Where it was placed last, on the screen (none before it is placed).
    const std::optional<SettingsWindowRect>& placedFrame() const { return placed_; }
    std::string section() const;
    SettingsView* view() { return view_.get(); }
    // The applications' section while the websites section shows; none otherwise.
    ExternalAppLinksSection* appLinks();
    // The passwords pane while the passwords section shows; none otherwise.
    PasswordSettingsView* passwords();
    SettingsTitlebarHeading& titlebarHeading() { return heading_; }
    Gtk::Label& titlebarTitle() { return heading_.label(); }
    // The window's name at the start of the titlebar, above the section list.
    Gtk::Label& titlebarName() { return name_; }

private:
    bool shortcutPressed(unsigned key, Gdk::ModifierType state);
    void followTitlebar();
    void watchPreedit();

    void moveToPlace();

    Gtk::HeaderBar titlebar_;
    Gtk::Label name_{"settings"};
    std::optional<SettingsWindowRect> placed_;
    bool placing_ = false;
    SettingsTitlebarHeading heading_;
    std::unique_ptr<SettingsView> view_;
    sigc::connection rootChange_;
};

}  // namespace mirl
