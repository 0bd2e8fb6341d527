#pragma once

#include <gtkmm/widget.h>

namespace mirl {

// The countdown's elapsed share as a thin line in the accent tint over a faint track, 4 points
// high. A new value is only drawn again: a toolkit progress bar lays its window out anew at
// every change, which the card's once-a-second value would pay for every second.
class StartProgressLine : public Gtk::Widget {
public:
    StartProgressLine();
    // 0…1; other values are held to it.
    void setFraction(double fraction);
    double fraction() const { return fraction_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double fraction_ = 0;
};

}  // namespace mirl
