#pragma once

#include <gtkmm/widget.h>

namespace mirl {

class WindowContext;

// The handle over the sidebar's trailing edge that sets the sidebar's width: dragged with the
// pointer (snapping to 220 near it, saved once on release), reset by a double click or Return,
// stepped by the arrow keys (4 points, 16 with Shift; keys never snap).
class SidebarDivider : public Gtk::Widget {
public:
    explicit SidebarDivider(WindowContext& window);

    // Sets the width preference; answers whether it changed.
    bool setWidth(double requested, bool snap, bool save);
    // The pointer's steps, in window coordinates, as the gestures report them.
    void pressed(int presses, double windowX);
    void dragged(double windowX);
    void released();
    // A key while the divider has focus; answers whether it was taken.
    bool keyPressed(unsigned keyval, Gdk::ModifierType state);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;

private:
    double currentWidth() const;
    void updateAccessibleValue();

    WindowContext& window_;
    double start_ = 220;
    double startX_ = 0;
};

}  // namespace mirl
