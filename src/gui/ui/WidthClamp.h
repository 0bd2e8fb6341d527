#pragma once

#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include "gui/ui/DisposeAction.h"

namespace mirl {

// Gives its child at most `maximum` points of the width it has, centred, keeping `padding` clear
// on the left and right: the library pages' column of at most 600 points.
// The child is let go when the clamp is disposed, so a clamp made managed around a member of
// its page leaves no child behind when the page goes.
class WidthClamp : public Gtk::Widget {
public:
    WidthClamp(Gtk::Widget& child, int maximum, int padding);

    // The child's width and left edge in `width` points.
    static int childWidth(int width, int maximum, int padding);
    static int childLeft(int width, int maximum, int padding);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override { snapshot_child(child_, snapshot); }

private:
    Gtk::Widget& child_;
    int maximum_;
    int padding_;
    DisposeAction release_{*this, [this] { child_.unparent(); }};
};

}  // namespace mirl
