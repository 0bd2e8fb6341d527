#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// The still picture of the page area laid over the page while the sidebar transition stretches
// it: when one is kept, when it still shows what is on screen, how a late one is treated and
// how it fades with the motion. The viewport gathers the inputs and applies the answers.
namespace PagePictures {

// A picture is taken once the page area has been still this long.
constexpr double settleDelay = 0.22;
// A picture taken for a running transition is shown only if it comes this soon after the start.
constexpr double adoptionLimit = 0.3;
// A picture that comes while an older one still shows is tried again this much later.
constexpr double adoptionRetry = 0.04;
// Web snapshots wider than this (in pixels) are scaled down before they are composed.
constexpr int snapshotWidthLimit = 1600;

// One shown web view: its identity (the object), its address and whether it loads.
struct ShownPage {
    std::uintptr_t identity = 0;
    std::optional<std::string> address;
    bool loading = false;
    bool operator==(const ShownPage&) const = default;
};

std::vector<std::optional<std::string>> addresses(const std::vector<ShownPage>& pages);

// What a kept picture was taken of.
struct KeptPicture {
    int width = 0, height = 0;
    std::vector<std::optional<std::string>> addresses;
};

// A kept picture still shows the page area while the area has its size, the same web views (in
// order) are the watched ones, their addresses are the ones it was taken with and none loads.
bool keptPictureValid(const KeptPicture& kept, int width, int height, const std::vector<ShownPage>& shown,
                      const std::vector<std::uintptr_t>& observed);

struct ScheduleInput {
    bool moving = false;
    bool transitionCapture = false;
    bool waitingForPicture = false;
    bool resizeTransition = true;
    bool reduceMotion = false;
    bool windowVisible = false;
    // The kept picture, when there is one, and the page area now.
    std::optional<KeptPicture> kept;
    int width = 0, height = 0;
    std::vector<ShownPage> shown;
};
// Whether a picture is to be taken `settleDelay` from now: only while still, with the
// transition on, in a visible window, nothing else being taken, and no good picture kept.
bool schedulesPicture(const ScheduleInput& input);

// What taking a picture does.
enum class CaptureStep {
    stop,         // a motion runs (and this picture is not for it), or one is being taken
    background,   // no web views: the area's own drawing is the picture
    waitForLoad,  // a web view loads: no picture
    withPages,    // the area's drawing with each web view's snapshot on top
};
CaptureStep captureStep(bool forTransition, bool moving, bool waitingForPicture,
                        const std::vector<ShownPage>& shown);

// Whether the snapshots that came make the kept picture: every web view delivered one, the
// area kept its size and its pages their addresses, and no motion started unless the picture
// is for it.
bool piecesMakePicture(bool forTransition, bool moving, bool sameSize, std::size_t pieces, std::size_t pages,
                       bool sameAddresses);

// What a picture taken for the running transition does when it arrives.
enum class Adoption {
    ignore,   // the transition no longer waits for a picture
    tooLate,  // give the page its final size at once and take a new picture later
    show,     // show it and fade it with the motion
    retry,    // another picture still shows: try again `adoptionRetry` later
};
Adoption adoption(bool transitionCapture, double sinceMotionStart, bool pictureShowing);
// After showing a transition picture, the page takes its final size this many seconds later.
double contentLayoutDelayAfterAdoption(double sinceMotionStart);

// A snapshot `width` pixels wide is composed at this width.
int composedWidth(int width);

// The picture's fade, relative to the motion's start: opaque quickly, held, and gone when the
// content's blur ends.
struct Fade {
    double duration = 0;
    double hold = 0;
    bool operator==(const Fade&) const = default;
};
Fade fadeTiming(double sinceMotionStart);
// The picture's opacity `t` seconds into a fade that started at opacity `from`: up to 1 by
// min(0.04, hold) (ease-out), held, and to 0 at the end (ease-in-out).
double fadeOpacity(const Fade& fade, double from, double t);

// Whether an input event drops the kept picture: a key without Control typed into the page, or
// a click, drag, scroll or zoom inside the page rectangle.
struct InputEvent {
    bool key = false;
    bool control = false;
    bool focusInPage = false;
    bool insidePage = false;
};
bool inputInvalidates(const InputEvent& event);

}  // namespace PagePictures

}  // namespace mirl
