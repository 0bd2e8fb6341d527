#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/windowhandle.h>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <memory>
#include <vector>

#include "core/icons/MirlIcon.h"
#include "core/windows/ToolbarRules.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class AddressFeedback;
class AddressSecurityButton;
class BrowserWindowState;
class ColorFill;
class IconButton;
class PerformanceIndicator;
class SelectedTabChanges;
class UserDefaults;

// The 32-point top bar of a window without its sidebar: the sidebar button, back, forward and
// reload, the address field with its site button and notices, the favourite and new-tab
// buttons and the page actions. Empty parts of the bar move the window. Its colours come from
// the profile's theme, the page or the desktop; it keeps no state of its own.
class BrowserToolbar : public Gtk::Overlay {
public:
    explicit BrowserToolbar(BrowserWindowState& state, UserDefaults* defaults = nullptr);
    ~BrowserToolbar() override;

    // Re-reads the window, its selected tab and the profile in the desktop's scheme and contrast;
    // the bar reads them again on its own when what it shows of them changes.
    void update(bool systemDark, bool reduceTransparency);
    // A change of what it shows waits to be read.
    bool updatePending() const { return update_.pending(); }
    // Fires when the bar's colours turn from light to dark or back, for what stands on it.
    sigc::signal<void()>& darknessChanged() { return darknessChanged_; }

    const ChromePalette& palette() const { return palette_; }
    // None when the window's application keeps no resource monitor.
    PerformanceIndicator* performanceIndicator() { return indicator_.get(); }
    const ToolbarRules::Background& background() const { return background_; }
    AddressFeedback& addressFeedback() { return *feedback_; }
    // The site button of the address field, which the site settings panel hangs under.
    Gtk::Widget* siteButton();

private:
    void showOmnibar();

    BrowserWindowState& state_;
    UserDefaults* defaults_;
    ChromePalette palette_;
    ToolbarRules::Background background_;
    std::unique_ptr<ColorFill> fill_;
    std::unique_ptr<ColorFill> hairline_;
    Gtk::WindowHandle handle_;
    Gtk::Box bar_;
    Gtk::Box leadingSpace_;
    std::unique_ptr<PerformanceIndicator> indicator_;
    std::unique_ptr<IconButton> sidebar_, back_, forward_, reload_, stop_, favorite_, unfavorite_, newTab_;
    Gtk::Overlay address_;
    std::unique_ptr<ColorFill> addressSurface_;
    Gtk::Box addressContent_;
    std::unique_ptr<AddressSecurityButton> security_;
    MirlIcon securityIcon_ = MirlIcon::info;
    Gtk::Button addressButton_;
    Gtk::Box addressFace_;
    Gtk::Label addressLabel_;
    Gtk::Label privateBadge_;
    std::unique_ptr<AddressFeedback> feedback_;
    Gtk::MenuButton pageActions_;
    bool systemDark_ = false, reduceTransparency_ = false;
    sigc::signal<void()> darknessChanged_;
    std::unique_ptr<SelectedTabChanges> selection_;
    ViewUpdate update_{[this] { update(systemDark_, reduceTransparency_); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
