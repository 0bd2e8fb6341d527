#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/base/MainQueue.h"

namespace mirl {

// What a media scrubber shows and sends. It shows the value the page reports, except while the
// user's chosen value is held as a preview: from the user's change until the page reports it
// back (within 0.001), 2 s pass after the last commit without a press, or the scrubber goes.
class MediaScrubberState {
public:
    static constexpr std::chrono::seconds settleDelay{2};
    static constexpr double matchTolerance = 0.001;

    // `continuous`: every change of a drag is sent at once; otherwise a drag sends once, at its end.
    MediaScrubberState(MainQueue& queue, bool continuous, std::function<void(double)> commit);
    ~MediaScrubberState();
    MediaScrubberState(const MediaScrubberState&) = delete;
    MediaScrubberState& operator=(const MediaScrubberState&) = delete;

    // The bounds; the reported value.
    void setRange(double lower, double upper);
    void setValue(double reported);
    double value() const { return value_; }
    double lower() const { return lower_; }
    double upper() const { return upper_; }

    const std::optional<double>& preview() const { return preview_; }
    // The preview when one is held, else the reported value.
    double shownValue() const { return preview_.value_or(value_); }
    bool dragging() const { return dragging_; }
    bool settling() const { return settling_.has_value(); }
    // The preview came or went or moved.
    sigc::signal<void()> changed;

    // The slider moved to `value` (a drag, a click, a key).
    void sliderChanged(double value);
    // A press on the slider began (true) or ended (false).
    void editingChanged(bool editing);
    // The scrubber left the screen: the preview and its wait end.
    void disappear();

private:
    void commit(double value);
    void setPreview(std::optional<double> preview);
    void cancelSettling();

    MainQueue& queue_;
    bool continuous_;
    std::function<void(double)> commit_;
    double value_ = 0, lower_ = 0, upper_ = 1;
    std::optional<double> preview_;
    bool dragging_ = false;
    std::optional<MainQueue::TaskID> settling_;
};

}  // namespace mirl
