#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <memory>

namespace mirl {

class WindowContext;
class CursorRegionController;

// The track of the window transparency slider: a rounded field with the thumb, moved by the
// pointer anywhere on it and by the arrows, Home and End while it has the focus. An open hand
// over the thumb and a closed one while dragging say it can be dragged.
class TransparencyTrack : public Gtk::Widget {
public:
    TransparencyTrack();
    ~TransparencyTrack() override;

    double value() const { return value_; }
    // Sets the value shown (limited to 0…1) without announcing it.
    void setValue(double value);
    bool dragging() const { return dragging_; }
    void setDark(bool dark);
    bool dark() const { return dark_; }
    // A disabled track takes no pointer or key input and leaves the cursor alone.
    void setEnabled(bool enabled);
    CursorRegionController& cursorRegion() { return *region_; }

    // Every value the user chose, within 0…1.
    sigc::signal<void(double)> changed;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void choose(double value);
    void pointer(bool active, double x);
    void placeKnob();

    double value_ = 0;
    bool dragging_ = false;
    bool dark_ = false;
    std::unique_ptr<CursorRegionController> region_;
};

// The profile's window transparency: the title and percentage, the track, "solid" to
// "frosted", and, while the desktop asks for less transparency, the track disabled with a
// notice saying why.
class TransparencyControl : public Gtk::Box {
public:
    explicit TransparencyControl(int trackHeight = 88);

    void setValue(double value);
    double value() const { return track_.value(); }
    void setReduceTransparency(bool reduce);
    TransparencyTrack& track() { return track_; }
    const Gtk::Label& percentLabel() const { return percent_; }
    const Gtk::Label& notice() const { return notice_; }

    // The value the user chose.
    sigc::signal<void(double)> changed;

private:
    void showValue();

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label title_{"window transparency"};
    Gtk::Label percent_;
    TransparencyTrack track_;
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label solid_{"solid"};
    Gtk::Label frosted_{"frosted"};
    Gtk::Label notice_{"reduce transparency is enabled in Settings"};
};

// Shows the window transparency of the profile a window shows, and writes what the user
// chooses back to that profile; its windows follow.
void bindToWindowProfile(TransparencyControl& control, WindowContext& window);

}  // namespace mirl
