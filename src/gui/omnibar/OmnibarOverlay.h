#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

#include "gui/omnibar/OmnibarPanel.h"

namespace mirl {

class BrowserWindowState;
class UserDefaults;

// What a window shows over its page while the address bar is open: a faint dimming that closes
// the bar when clicked, and the panel centred as a block, never nearer than 12 points to the
// top, sized from the area. Visible only while the window's omnibarVisible is on.
class OmnibarOverlay : public Gtk::Widget {
public:
    OmnibarOverlay(BrowserWindowState& window, UserDefaults* defaults = nullptr);
    ~OmnibarOverlay() override;

    OmnibarPanel& panel() { return panel_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void follow();

    BrowserWindowState& window_;
    OmnibarPanel panel_;
    std::vector<sigc::connection> connections_;
};

}  // namespace mirl
