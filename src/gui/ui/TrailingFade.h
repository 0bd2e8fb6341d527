#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <optional>

namespace mirl {

// Shows its child at the child's full width from the leading edge, cut at its own width, with
// its end fading out rather than shortened with an ellipsis. GTK 4.8 has no masks, so the fading
// part is drawn in thin slices of falling opacity.
class TrailingFade : public Gtk::Widget {
public:
    // Where the fade starts, in points from the leading edge, for the widget's width and the
    // child's natural width; none draws the child plainly.
    using FadeStart = std::function<std::optional<double>(double width, double naturalWidth)>;

    TrailingFade(Gtk::Widget& child, FadeStart fadeStart);
    ~TrailingFade() override;

    // Where the fade starts at the current size (none: no fade).
    std::optional<double> fadeStart() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override {
        return Gtk::SizeRequestMode::CONSTANT_SIZE;
    }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int naturalWidth() const;

    Gtk::Widget& child_;
    FadeStart fadeStart_;
};

}  // namespace mirl
