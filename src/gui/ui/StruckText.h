#pragma once

#include <gtkmm/label.h>
#include <pangomm/layout.h>

#include <optional>

#include "core/base/AnimatedValue.h"

namespace mirl {

// Text drawn with a line through it, such as the name of a download whose file is gone.
// Pango makes the line as thick as the font's metrics say, which for small text is less than a
// pixel: cairo smears it faintly over two rows, and GL's renderer drops a line that covers no
// pixel centre. So the line is drawn here, on whole pixels.

// The line through a layout's text, in the layout's coordinates: at least one pixel thick and
// on whole pixels; none for empty text.
std::optional<Gdk::Rectangle> strikeLine(const Glib::RefPtr<Pango::Layout>& layout);

// A label whose text can be struck through. With a curve, the line grows from the leading edge
// across the text (and shrinks back) along it; without one, or while the desktop doesn't
// animate, it comes and goes at once.
class StruckLabel : public Gtk::Label {
public:
    ~StruckLabel() override;
    void setStruck(bool struck);
    bool struck() const { return struck_; }
    void setStrokeCurve(AnimationCurve curve) { curve_ = curve; }
    // How much of the text's width the line covers now, 0…1.
    double strokeShare() const;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool struck_ = false;
    AnimationCurve curve_;
    AnimatedValue share_{0};
    guint tick_ = 0;
};

}  // namespace mirl
