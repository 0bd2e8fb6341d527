#pragma once

#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/profiles/ProfileColorPad.h"

namespace mirl {

class CursorRegionController;

// The colour pad: hue across, intensity up and down. Dragged with the pointer (an open hand
// over the knob, a closed one while dragging) or stepped with the arrow keys while it has the
// focus; an accessible slider whose value names the hue and the intensity.
class ProfileColorPadView : public Gtk::Widget {
public:
    ProfileColorPadView();
    ~ProfileColorPadView() override;

    // What the pad shows: the custom colour and strength, and the preset colour shown without one.
    void show(const ProfileColorPad::Values& values, const RgbaColor& fallback);
    const ProfileColorPad::Values& values() const { return values_; }
    void setDark(bool dark);
    bool dragging() const { return dragging_; }
    CursorRegionController& cursorRegion() { return *region_; }
    // The pointer pressed, moved or released at a point of the pad, as the cursor region reports it.
    void pointer(bool down, double x, double y);

    // Every edit the user made.
    sigc::signal<void(const ProfileColorPad::Values&)> changed;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    ProfileColorPad::Size size() const;
    ProfileColorPad::Point marker() const;
    void edit(const ProfileColorPad::Values& values);
    void announce();
    void placeKnob();

    ProfileColorPad::Values values_;
    RgbaColor fallback_;
    bool dark_ = false;
    bool dragging_ = false;
    std::unique_ptr<CursorRegionController> region_;
};

}  // namespace mirl
