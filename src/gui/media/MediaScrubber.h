#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>
#include <string>

#include "core/media/MediaScrubberState.h"
#include "gui/media/CapsuleMediaSlider.h"

namespace mirl {

// A labelled media slider over a value the page reports: the user's pick is sent through
// `commit` and held as a preview until the page reports it back.
class MediaScrubber : public Gtk::Widget {
public:
    MediaScrubber(MainQueue& queue, bool continuous, const std::string& label,
                  std::function<std::string(double)> valueLabel, std::function<void(double)> commit);
    ~MediaScrubber() override;

    // The page's latest report.
    void update(double value, double lower, double upper);
    MediaScrubberState& state() { return state_; }
    CapsuleMediaSlider& slider() { return slider_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void show();

    MediaScrubberState state_;
    CapsuleMediaSlider slider_;
    std::function<std::string(double)> valueLabel_;
    sigc::connection stateChanged_;
};

}  // namespace mirl
