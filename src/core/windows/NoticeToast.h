#pragma once

#include <functional>
#include <optional>

#include "core/windows/BrowserFeedback.h"

namespace mirl {

// The floating card that shows a window's notice when no address field does: which notice it
// shows, its size, its fill and how it moves.
namespace NoticeToast {

constexpr double maximumTextWidth = 309;
constexpr double actionTextWidth = 180;
constexpr double cornerRadius = 12;

// The notice the toast shows: none while the top bar shows (its address field shows all), and
// address-field notices only while the sidebar is hidden too.
std::optional<BrowserNotice> shownNotice(const std::optional<BrowserNotice>& notice, bool enabled,
                                         bool topBarVisible, bool sidebarVisible);

struct CardSize {
    double textWidth = 0, textHeight = 0, width = 0, height = 0;
    bool operator==(const CardSize&) const = default;
};
// Measures the card from the text's natural one-line width and its height when wrapped at a
// given width.
CardSize measure(double naturalTextWidth, const std::function<double(double width)>& heightForWidth,
                 bool hasAction);

// The card's fill opacity for the window's transparency, 0.532 down to 0.28; 1 when
// transparency is reduced. +∞ and a value that is no number draw the card solid; −∞ counts as
// the lowest transparency.
double fillAlpha(double transparency, bool reduceTransparency);

// The card's top-left corner in the toast's area.
struct Origin {
    double x = 0, y = 0;
};
Origin origin(double areaWidth, double trailingInset, double cardWidth, double topInset, double offset);

// The pose the card is drawn in.
struct Pose {
    double offset = 0, opacity = 0, blur = 0;
    bool operator==(const Pose&) const = default;
};

// One animation of the card: from a pose to a target, over a duration.
struct Motion {
    Pose start;
    Pose target;
    double duration = 0.24;
    bool reduceMotion = false;

    // The pose `elapsed` seconds in; `finished` turns true at the end.
    Pose at(double elapsed, bool* finished = nullptr) const;
};

// Starts an animation: showing (`visible`) a new card or updating the text of one on show
// (`update`), or hiding. `current` is the pose on screen and `hidden` whether the card is.
Motion begin(bool visible, bool update, Pose current, bool hidden, bool reduceMotion);

// A spring with no bounce settling within `duration`, at `time` (0 at the start, 1 at rest).
double spring(double time, double duration);

}  // namespace NoticeToast

}  // namespace mirl
