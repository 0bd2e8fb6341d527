/*
 * Holds the user's chosen value over the page's reports until the page catches up. Slider changes
 * set the preview, commit sends the value and starts the settling wait, and a matching report or
 * the end of the wait clears the preview. A press in progress blocks both ways of clearing it.
 */
#include "core/media/MediaScrubberState.h"

#include <algorithm>
#include <cmath>

namespace mirl {

MediaScrubberState::MediaScrubberState(MainQueue& queue, bool continuous, std::function<void(double)> commit)
    : queue_(queue), continuous_(continuous), commit_(std::move(commit)) {}

MediaScrubberState::~MediaScrubberState() { cancelSettling(); }

void MediaScrubberState::setRange(double lower, double upper) {
    lower_ = lower;
    // Keeps the bounds in order, which std::clamp in commit requires.
    upper_ = std::max(lower, upper);
}

void MediaScrubberState::setValue(double reported) {
    if (reported == value_) return;
    value_ = reported;
    if (dragging_ || !preview_) return;
    // With 0.5 held, a report of 0.5004 ends the preview and one of 0.502 leaves it.
    if (std::abs(reported - *preview_) < matchTolerance) {
        cancelSettling();
        setPreview(std::nullopt);
    }
}

void MediaScrubberState::sliderChanged(double value) {
    setPreview(value);
    if (!dragging_ || continuous_) commit(value);
}

void MediaScrubberState::editingChanged(bool editing) {
    dragging_ = editing;
    // A press that moved nothing has no preview, so its end sends the reported value.
    if (editing)
        cancelSettling();
    else
        commit(preview_.value_or(value_));
}

void MediaScrubberState::disappear() {
    cancelSettling();
    dragging_ = false;
    setPreview(std::nullopt);
}

void MediaScrubberState::commit(double value) {
    const double chosen = std::clamp(std::isfinite(value) ? value : lower_, lower_, upper_);
    // The preview is set before the value is sent, so a report that arrives from within commit_
    // can already match it.
    setPreview(chosen);
    if (commit_) commit_(chosen);
    cancelSettling();
    // The task holds a bare `this`, so the destructor has to cancel it. Each commit replaces the
    // earlier wait.
    settling_ = queue_.postAfter(settleDelay, [this] {
        settling_.reset();
        if (!dragging_) setPreview(std::nullopt);
    });
}

void MediaScrubberState::setPreview(std::optional<double> preview) {
    if (preview == preview_) return;
    preview_ = preview;
    changed.emit();
}

void MediaScrubberState::cancelSettling() {
    if (settling_) queue_.cancel(*settling_);
    settling_.reset();
}

}  // namespace mirl
