#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/icons/MirlIcon.h"
#include "core/sidebar/AddressLabelText.h"

namespace mirl {

class AddressFeedback;
class AddressSecurityButton;
class BrowserWindowState;
class IconButton;
class PerformanceIndicator;
class UserDefaults;
class WindowControls;
class WindowDragArea;

// Pango markup for the runs of the address label on a dark or light chrome: the site strong,
// the rest dim, a search's words in italics of their own.
std::string addressLabelMarkup(const std::vector<AddressRun>& runs, bool dark);

// The sidebar's two top rows: the header (an area that moves the window, back, forward and
// reload, level with the window controls) and the address field (the site button and the
// address label, which opens the address bar).
class SidebarHeader : public Gtk::Box {
public:
    explicit SidebarHeader(BrowserWindowState& window, UserDefaults* defaults = nullptr);
    ~SidebarHeader() override;

    // `floating`: the sidebar is shown as a card over the page, which lifts the buttons.
    void update(bool dark, bool floating);
    const Gtk::Label& addressLabel() const { return label_; }
    const std::vector<AddressRun>& addressRuns() const { return runs_; }
    IconButton& reloadButton() { return *reload_; }
    // The site button of the address field, which the site settings panel hangs under.
    Gtk::Widget* siteButton();
    IconButton& backButton() { return *back_; }
    IconButton& forwardButton() { return *forward_; }
    // None when the window's application keeps no resource monitor (a bare model in tests).
    PerformanceIndicator* performanceIndicator() { return indicator_.get(); }
    // The window's buttons at the header's leading corner, shown with sidebar-only chrome.
    WindowControls& windowControls() { return *controls_; }

private:
    void openSiteSettings(bool toggle);
    void replaceSecurityButton(MirlIcon icon);

    BrowserWindowState& window_;
    UserDefaults* defaults_;
    Gtk::Box header_;
    std::unique_ptr<WindowDragArea> dragArea_;
    // The drag area with the window's buttons and the performance indicator laid over it.
    Gtk::Overlay dragOverlay_;
    std::unique_ptr<WindowControls> controls_;
    std::unique_ptr<PerformanceIndicator> indicator_;
    bool floating_ = false;
    double shownCenterY_ = -1;
    // Back, forward and reload, moved to stand level with the window controls.
    Gtk::Box navigation_;
    std::unique_ptr<Gtk::Widget> navigationRow_;
    std::unique_ptr<IconButton> back_, forward_, reload_, stop_;
    Gtk::Box field_;
    Gtk::Box fieldContent_;
    std::unique_ptr<AddressSecurityButton> security_;
    MirlIcon securityIcon_ = MirlIcon::globe;
    Gtk::Button addressButton_;
    Gtk::Label label_;
    // Holds the label and fades its end where the address runs longer than the field.
    std::unique_ptr<Gtk::Widget> labelFade_;
    std::unique_ptr<AddressFeedback> feedback_;
    Gtk::PopoverMenu menu_;
    std::vector<AddressRun> runs_;
};

}  // namespace mirl
