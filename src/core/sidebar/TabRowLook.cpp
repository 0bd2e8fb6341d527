/*
 * Works out how sidebar rows and tiles look from plain state values, without drawing anything or
 * keeping state between calls. Media state decides whether a row counts as busy, and that in turn
 * governs the speaker button; the remaining functions turn hover, pin, press and split state into
 * widths, opacities and scales.
 */
#include "core/sidebar/TabRowLook.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/media/MediaTitles.h"
#include "core/sidebar/TrayContent.h"
#include "core/tabs/MediaSources.h"

namespace mirl {

bool tabRowBusy(bool loading, const std::vector<MediaSource>& media) {
    return loading || std::any_of(media.begin(), media.end(), [](const MediaSource& m) { return !m.paused; });
}

// A hovered, busy, unpinned row in a pinned group keeps 46 + 8 + 12 = 66 points; a busy row that
// is not hovered keeps 12, an idle one none.
double tabRowTrailingReserve(const TabRowState& state) {
    double hover = 0;
    if (state.hovered) hover = (!state.pinned && state.inPinnedGroup ? 46 : 20) + (state.busy ? 8 : 0);
    return hover + (state.busy ? 12 : 0);
}

double tabRowDragInset(const TabRowState& state) {
    return state.hovered && !state.pinned && state.inPinnedGroup ? 54 : 28;
}

std::string tabRowShownTitle(std::string_view title) { return withoutSchemePrefix(title); }

std::optional<TabRowMediaButton> tabRowMediaButton(bool loading, const std::vector<MediaSource>& media) {
    // Passing false leaves just the media test: at least one source must be playing.
    if (loading || !tabRowBusy(false, media)) return std::nullopt;
    // Paused sources count here as well, so the label turns to "unmute tab" only when every source
    // is muted.
    const bool audible = std::any_of(media.begin(), media.end(), [](const MediaSource& m) { return !m.muted; });
    return audible ? TabRowMediaButton{MirlIcon::volume, "mute tab"} : TabRowMediaButton{MirlIcon::muted, "unmute tab"};
}

// Held down fully, the row stands at opacity 0.65 and scale 0.96; progress outside 0 to 1 is
// clamped.
TabRowPressPose tabRowPressPose(double progress, bool reduceMotion) {
    const double p = std::clamp(progress, 0.0, 1.0);
    return {1 - 0.35 * p, reduceMotion ? 1 : 1 - 0.04 * p};
}

double tabRowPressMotionDuration(bool reduceMotion, bool animations) {
    return reduceMotion || !animations ? 0 : tabRowPressDuration;
}

std::optional<double> fadingTitleFadeStart(double width, double naturalWidth) {
    // Also rejects a NaN width.
    if (!(width > 0)) return std::nullopt;
    const auto look = titleViewportLook(naturalWidth, width, 0, 0, titleFadeWidth, 0);
    if (!look.trailingFade) return std::nullopt;
    return width - look.fade;
}

std::optional<Uuid> splitRowPartner(const Uuid& tab, const std::optional<BrowserSplit>& split,
                                    const std::vector<Uuid>& liveTabs) {
    // Asking for the right tab gives none, so a pair is not drawn twice; a split holding the same
    // tab on both sides has no partner either.
    if (!split || split->left != tab || split->right == tab) return std::nullopt;
    if (std::find(liveTabs.begin(), liveTabs.end(), split->right) == liveTabs.end()) return std::nullopt;
    return split->right;
}

SplitTabRowLook splitTabRowLook(const SplitRowHalfState& left, const SplitRowHalfState& right,
                                std::optional<SplitRowHalf> hovered) {
    SplitTabRowLook look;
    look.selected = left.selected || right.selected;
    // Reads look.selected, which must be set before either half is worked out. In a selected row
    // whose right tab is current, a hovered left half gets 0.07 and the right half 0.
    auto half = [&](const SplitRowHalfState& state, SplitRowHalf side) {
        const bool isHovered = hovered == side;
        SplitRowHalfLook shown;
        if (look.selected) shown.fill = state.current ? 0 : isHovered ? 0.07 : 0.045;
        else shown.fill = isHovered ? 0.05 : 0;
        shown.closes = isHovered && !state.pinned;
        return shown;
    };
    look.left = half(left, SplitRowHalf::left);
    look.right = half(right, SplitRowHalf::right);
    return look;
}

// Hover wins over pinned.
double sidebarRowFillOpacity(bool hovered, bool pinned) { return hovered ? 0.06 : pinned ? 0.025 : 0; }

double pinnedTileFillOpacity(bool selected, bool hovered) { return selected ? 0.12 : hovered ? 0.08 : 0.045; }

}  // namespace mirl
