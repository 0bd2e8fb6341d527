#pragma once

#include <gtkmm/label.h>
#include <pangomm/layout.h>

#include <optional>

namespace mirl {

// Text drawn with a line through it, such as the name of a download whose file is gone.
// Pango makes the line as thick as the font's metrics say, which for small text is less than a
// pixel: cairo smears it faintly over two rows, and GL's renderer drops a line that covers no
// pixel centre. So the line is drawn here, on whole pixels.

// The line through a layout's text, in the layout's coordinates: at least one pixel thick and
// on whole pixels; none for empty text.
std::optional<Gdk::Rectangle> strikeLine(const Glib::RefPtr<Pango::Layout>& layout);

// A label whose text can be struck through.
class StruckLabel : public Gtk::Label {
public:
    void setStruck(bool struck);
    bool struck() const { return struck_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool struck_ = false;
};

}  // namespace mirl
