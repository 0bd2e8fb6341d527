#pragma once

#include <gtkmm/widget.h>

#include "core/base/RgbaColor.h"

namespace mirl {

// Loads the window content's CSS into the default display, once.
void installContentStyles();

// Whether the desktop asks for high contrast (the settings portal's "contrast" of
// "org.freedesktop.appearance"), which turns the window's transparency off; false where the
// desktop does not say. Read once, then followed; `changed` runs when it changes.
bool desktopPrefersHighContrast();
sigc::signal<void()>& desktopContrastChanged();

Gdk::RGBA toRGBA(const RgbaColor& color, double alpha);

// Whether the desktop lets interfaces animate ("gtk-enable-animations"): when it does not, the
// window content's motions jump to their end.
bool desktopAnimates();

// A plain widget that paints one colour over its whole area and takes no clicks.
class ColorFill : public Gtk::Widget {
public:
    ColorFill();
    void setColor(const RgbaColor& color, double opacity);
    double opacity() const { return opacity_; }
    const RgbaColor& color() const { return color_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    RgbaColor color_;
    double opacity_ = 0;
};

}  // namespace mirl
