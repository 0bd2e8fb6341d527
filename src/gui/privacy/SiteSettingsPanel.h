#pragma once

#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/sidebar/SiteSettingsPanelController.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserWindowState;
class SiteSettingsSession;
class SiteSettingsView;

// The window's site settings panel: a 340-point popover hanging 8 points under the site button
// in charge, showing the site settings view for a session made when it opens. It follows the
// window's `visible` flag and closes (putting the flag back) when the window no longer shows
// the session's profile, tab, navigation or site, on Escape and on a click outside.
class SiteSettingsPanel {
public:
    // `host` holds the popover and gives the frame it is kept inside; `anchor` finds the site
    // button of a source, none when it is not on screen.
    SiteSettingsPanel(BrowserWindowState& window, Gtk::Widget& host,
                      std::function<Gtk::Widget*(SiteSettingsSource)> anchor);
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

    BrowserWindowState& window_;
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
