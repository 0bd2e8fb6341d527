#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

#include "gui/omnibar/OmnibarPanel.h"

namespace mirl {

class OmnibarState;
class WindowContext;
class UserDefaults;

// What a window shows over its page while the address bar is open: a faint dimming that closes
// the bar when clicked, and the panel centred as a block, never nearer than 12 points to the
// top, sized from the area. It fades in after its first frame while the window's
// omnibarVisible turns on, and out when it turns off.
class OmnibarOverlay : public Gtk::Widget {
public:
    OmnibarOverlay(WindowContext& window, OmnibarState& omnibar, UserDefaults* defaults = nullptr);
    ~OmnibarOverlay() override;

    OmnibarPanel& panel() { return panel_; }
    // How far the overlay has faded in (0…1), and whether it is on its way out.
    double shownOpacity() const;
    bool fading() const;
    bool closing() const { return closing_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void follow();
    void fade(bool appearing);
    void applyOpacity();
    double now() const;

    WindowContext& window_;
    OmnibarState& omnibar_;
    OmnibarPanel panel_;
    std::vector<sigc::connection> connections_;
    AnimatedValue opacity_{0};
    bool closing_ = false;
    guint tick_ = 0;
};

}  // namespace mirl
