#pragma once

#include <sigc++/signal.h>

#include <functional>

namespace mirl {

// What a page plays and captures.
class PageMedia {
public:
    virtual ~PageMedia() = default;

    // The page is using the camera or the microphone.
    virtual bool isCapturingMedia() const { return false; }
    // What the page does with one device: nothing, capturing, or holding it muted. Setting it
    // mutes or resumes a capture the page holds, never starts one; `done` runs once the page
    // reports the new state (at once when there is nothing to change).
    enum class CaptureState { none, active, muted };
    enum class CaptureDevice { camera, microphone };
    virtual CaptureState captureState(CaptureDevice) const { return CaptureState::none; }
    virtual void setCaptureState(CaptureDevice, CaptureState, std::function<void()> done) {
        if (done) done();
    }
    // Pauses every media element of the page without waiting.
    virtual void pauseAllMedia() = 0;
    // The page started, muted, resumed or stopped using the camera or the microphone.
    sigc::signal<void()>& captureChanged() { return captureChanged_; }

protected:
    sigc::signal<void()> captureChanged_;
};

}  // namespace mirl
