#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/widget.h>
#include <gtkmm/windowcontrols.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/RgbaColor.h"
#include "core/ui/WindowSurface.h"
#include "gui/ui/HoverTracking.h"

namespace mirl {

class WindowContext;

// A transparent area that moves the window: with a click handler, a press that moves less than
// 4 points is a click and one that moves further drags the window; without, any press drags
// and a double click maximises.
class WindowDragArea : public Gtk::Widget {
public:
    explicit WindowDragArea(std::function<void()> click = {});

    // What the gesture reports, for the drag and the release.
    void pressed(int presses, double x, double y);
    void moved(double dx, double dy);
    void released(double dx, double dy);
    bool holdsPress() const { return holding_; }

    static constexpr double dragThreshold = 4;

private:
    void beginMove(double x, double y);

    std::function<void()> click_;
    bool holding_ = false;
    double startX_ = 0, startY_ = 0;
    int button_ = 1;
};

// The window's close, minimise and maximise buttons as the desktop's theme draws them, in the
// order of the desktop's button layout, all at the leading corner where the window keeps them.
// They take the ink of what they stand on. In full-screen mode (`fullscreenOnly`, shown only in
// full screen) the third button leaves full screen; minimising waits until the window is back.
class WindowControls : public Gtk::Box {
public:
    WindowControls(WindowContext& state, bool fullscreenOnly);
    ~WindowControls() override;

    // `dark`: whether what the controls stand on draws dark.
    void update(bool dark);
    bool drawsDark() const { return dark_; }
    // The toolkit's controls, and the layout they were given ("minimize,maximize,close:").
    Gtk::WindowControls& buttons() { return buttons_; }
    const std::string& layout() const { return layout_; }

private:
    Gtk::Window* window() const;
    void followLayout();
    void updateActions();

    WindowContext& state_;
    bool fullscreenOnly_;
    bool dark_ = false;
    std::string layout_;
    Gtk::WindowControls buttons_{Gtk::PackType::START};
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::vector<sigc::connection> connections_;
    std::vector<sigc::connection> windowConnections_;
};

// The profile's coloured surface behind the whole window: its tint at the opacity its window
// transparency gives, over whatever the desktop shows through (the toolkit has no blur behind a
// window).
class ProfileWindowSurface : public Gtk::Widget {
public:
    ProfileWindowSurface();
    ~ProfileWindowSurface() override;
    // Paints the colour at the opacity the transparency gives; `animate` (a switch of profile)
    // moves there on the frame clock, unless the desktop's animations are off.
    void update(const RgbaColor& color, double transparency, bool reduceTransparency, bool animate = false);
    double opacity() const { return target_.opacity; }
    // What it paints now, on its way to the target.
    WindowSurface::SurfacePaint shown() const;
    bool animating() const;
    // Whether it paints opaque now and on the rest of its way: whatever lies under it is hidden.
    bool paintsOpaque() const { return opaque_; }
    sigc::signal<void()>& opaqueChanged() { return opaqueChanged_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double now() const;
    void noteOpacity();

    WindowSurface::SurfacePaint from_;
    WindowSurface::SurfacePaint target_;
    AnimatedValue progress_{1};
    guint ticking_ = 0;
    bool opaque_ = true;
    sigc::signal<void()> opaqueChanged_;
};

}  // namespace mirl
