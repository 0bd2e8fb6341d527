#pragma once

#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/privacy/window/SiteSettingsSession.h"
#include "core/sidebar/SiteSettingsPanelController.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class SidebarPresentation;
class SiteSettingsView;
class TabStrip;
class WindowContext;

// The window's site settings panel: a 340-point popover hanging 8 points under the site button
// in charge, showing the site settings view for a session made when it opens. It follows the
// window's `visible` flag and closes (putting the flag back) when the window no longer shows
// the session's profile, tab, navigation or site, on Escape and on a click outside.
class SiteSettingsPanel {
public:
    // `controller` holds the window's flag, `sidebar` and `tabStrip` are the window's; a session's
    // commands go through `commands`. `host` holds the popover and gives the frame it is kept
    // inside; `anchor` finds the site button of a source, none when it is not on screen.
    SiteSettingsPanel(WindowContext& window, SiteSettingsPanelController& controller,
                      SidebarPresentation& sidebar, TabStrip& tabStrip, SiteSettingsSession::Hooks commands,
                      Gtk::Widget& host, std::function<Gtk::Widget*(SiteSettingsSource)> anchor);
    ~SiteSettingsPanel();
    SiteSettingsPanel(const SiteSettingsPanel&) = delete;
    SiteSettingsPanel& operator=(const SiteSettingsPanel&) = delete;

    bool shown() const { return view_ != nullptr; }
    SiteSettingsView* view() { return view_.get(); }
    Gtk::Popover& popover() { return popover_; }
    // The frame the panel was last given, in the host's coordinates.
    const PanelRect& frame() const { return frame_; }
    bool updatePending() const { return update_.pending(); }

private:
    void follow();
    void open(Gtk::Widget& anchor);
    void reposition();
    void dismiss();

    WindowContext& window_;
    SiteSettingsPanelController& controller_;
    TabStrip& tabStrip_;
    SiteSettingsSession::Hooks commands_;
    Gtk::Widget& host_;
    std::function<Gtk::Widget*(SiteSettingsSource)> anchorFor_;
    Gtk::Widget* anchor_ = nullptr;
    Gtk::Popover popover_;
    std::shared_ptr<SiteSettingsSession> session_;
    std::unique_ptr<SiteSettingsView> view_;
    PanelRect frame_;
    bool closing_ = false;
    ViewUpdate update_;
    std::vector<sigc::connection> connections_;
    std::vector<sigc::connection> sessionChanges_;
};

}  // namespace mirl
