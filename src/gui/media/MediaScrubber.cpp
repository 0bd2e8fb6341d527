#include "gui/media/MediaScrubber.h"

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

MediaScrubber::MediaScrubber(MainQueue& queue, bool continuous, const std::string& label,
                             std::function<std::string(double)> valueLabel,
                             std::function<void(double)> commit)
    : state_(queue, continuous, std::move(commit)), valueLabel_(std::move(valueLabel)) {
    slider_.set_parent(*this);
    setAccessibleLabel(slider_, label);
    slider_.changed.connect([this](double value) { state_.sliderChanged(value); });
    slider_.editingChanged.connect([this](bool editing) { state_.editingChanged(editing); });
    stateChanged_ = state_.changed.connect([this] { show(); });
    signal_unmap().connect([this] { state_.disappear(); });
    show();
}

MediaScrubber::~MediaScrubber() {
    stateChanged_.disconnect();
    slider_.unparent();
}

void MediaScrubber::update(double value, double lower, double upper) {
    state_.setRange(lower, upper);
    state_.setValue(value);
    show();
}

void MediaScrubber::show() {
    slider_.setRange(state_.lower(), state_.upper());
    slider_.setValue(state_.shownValue());
    if (valueLabel_) slider_.setValueText(valueLabel_(state_.shownValue()));
}

void MediaScrubber::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    slider_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::VERTICAL) minimum = natural = 16;
}

void MediaScrubber::size_allocate_vfunc(int width, int height, int baseline) {
    slider_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void MediaScrubber::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(slider_, snapshot);
}

}  // namespace mirl
