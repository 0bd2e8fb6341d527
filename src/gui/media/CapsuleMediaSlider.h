#pragma once

#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <string>

namespace mirl {

// The media controls' slider: a thin track, the part filled up to the knob and a small upright
// capsule as the knob, in the foreground colour. It reports each value the user picks (a press,
// a drag, the arrow keys) and when a press begins and ends, so its owner can tell a drag from a
// single change; it shows whatever value its owner gives it.
class CapsuleMediaSlider : public Gtk::Widget {
public:
    CapsuleMediaSlider();

    void setRange(double lower, double upper);
    void setValue(double value);
    double value() const { return value_; }
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    void setValueText(const std::string& text);

    // The user picked a value.
    sigc::signal<void(double)> changed;
    // A press began (true) or ended (false).
    sigc::signal<void(bool)> editingChanged;

    // What a pointer does, at `x` in the slider's coordinates.
    void press(double x);
    void dragTo(double x);
    void release();
    // An arrow key: one step down (-1) or up (1).
    void step(int direction);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void pick(double x);

    double lower_ = 0, upper_ = 1, value_ = 0;
    double pressX_ = 0;
    bool pressed_ = false;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
};

}  // namespace mirl
