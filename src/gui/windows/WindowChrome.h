#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <string>

#include "core/ui/WindowSurface.h"
#include "core/web/WebPage.h"
#include "gui/ui/HoverTracking.h"

namespace mirl {

class BrowserWindowState;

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

// The window's own close, minimise and full-screen buttons at the top-leading corner: grey
// dots at rest that show the coloured buttons while the pointer is over them (or always, in
// full-screen mode).
class WindowControls : public Gtk::Box {
public:
    WindowControls(BrowserWindowState& state, bool fullscreenOnly);

    // `dark`: whether what the controls stand on draws dark.
    void update(bool dark, const RgbaColor& tint);
    void setHovering(bool hovering);
    bool drawsDark() const { return dark_; }
    Gtk::Button& button(int index) { return index == 0 ? close_ : index == 1 ? minimize_ : zoom_; }

private:
    Gtk::Window* window() const;

    BrowserWindowState& state_;
    bool fullscreenOnly_;
    bool hovering_ = false;
    bool dark_ = false;
    Gtk::Button close_, minimize_, zoom_;
    Glib::RefPtr<Gtk::CssProvider> dotProvider_;
    std::string dotStyle_;
    HoverTracking hover_{*this, [this](bool inside) { setHovering(inside); }};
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

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double now() const;

    WindowSurface::SurfacePaint from_;
    WindowSurface::SurfacePaint target_;
    AnimatedValue progress_{1};
    guint ticking_ = 0;
};

}  // namespace mirl
