#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"
#include "core/icons/MirlIcon.h"
#include "core/ui/ChromePalette.h"
#include "core/web/BrowserSplit.h"

namespace mirl {

struct MediaSource;

// What a tab row shows at its trailing end and how much room that takes from the title.
struct TabRowState {
    bool pinned = false;
    bool inPinnedGroup = false;
    bool hovered = false;
    bool busy = false;  // loading, or playing media
};

// A tab keeps its row's trailing room for a mark while it loads or any of its media plays.
bool tabRowBusy(bool loading, const std::vector<MediaSource>& media);
// Room kept free at the title's trailing end for the trailing items.
double tabRowTrailingReserve(const TabRowState& state);
// How far the drag source stops short of the row's trailing edge.
double tabRowDragInset(const TabRowState& state);
// A title without a leading "https://" or "http://" (any case).
std::string tabRowShownTitle(std::string_view displayTitle);

// The speaker button of a row whose tab plays media: it mutes a tab that sounds and unmutes
// one whose every source is muted; none while the tab loads or its media is paused.
struct TabRowMediaButton {
    MirlIcon icon;
    std::string label;
    bool operator==(const TabRowMediaButton&) const = default;
};
std::optional<TabRowMediaButton> tabRowMediaButton(bool loading, const std::vector<MediaSource>& media);

// Pressing a row dims it and, unless motion is reduced, shrinks it about its centre; both ease
// out over this time.
inline constexpr double tabRowPressDuration = 0.12;
struct TabRowPressPose {
    double opacity = 1;
    double scale = 1;
    bool operator==(const TabRowPressPose&) const = default;
};
// The row's pose `progress` of the way into a press (0 at rest, 1 held down; eased already).
TabRowPressPose tabRowPressPose(double progress, bool reduceMotion);
// How long the row takes to reach a new pose: at once with reduced motion or when the desktop's
// animations are off.
double tabRowPressMotionDuration(bool reduceMotion, bool animations);

// Where a one-line title drawn at its full width but cut at `width` starts fading out, in points
// from its start: 12 points before the end (a third of a narrower width), none when the whole
// title fits or is within half a point of fitting.
std::optional<double> fadingTitleFadeStart(double width, double naturalWidth);

// The tab drawn beside `tab` in one row: the split's right tab, when `tab` is the split's left
// tab and the right one is still among the window's tabs.
std::optional<Uuid> splitRowPartner(const Uuid& tab, const std::optional<BrowserSplit>& split,
                                    const std::vector<Uuid>& liveTabs);

// How the row of a split pair shows its halves: the row looks selected when either tab is, and
// then the half of the window's selected tab stands out clear while the other is tinted (more
// under the pointer); a row not selected tints only its hovered half. The hovered half offers
// its close button unless its tab is pinned.
enum class SplitRowHalf { left, right };
struct SplitRowHalfState {
    bool selected = false;  // in the workspace or in the multi-selection
    bool current = false;   // the window's selected tab
    bool pinned = false;
};
struct SplitRowHalfLook {
    double fill = 0;  // opacity of the primary colour behind the half
    bool closes = false;
    bool operator==(const SplitRowHalfLook&) const = default;
};
struct SplitTabRowLook {
    bool selected = false;
    SplitRowHalfLook left, right;
    bool operator==(const SplitTabRowLook&) const = default;
};
SplitTabRowLook splitTabRowLook(const SplitRowHalfState& left, const SplitRowHalfState& right,
                                std::optional<SplitRowHalf> hovered);

// Opacity of the primary colour behind a row that is not selected.
double sidebarRowFillOpacity(bool hovered, bool pinned);
// Opacity of a pinned tile's background.
double pinnedTileFillOpacity(bool selected, bool hovered);

}  // namespace mirl
