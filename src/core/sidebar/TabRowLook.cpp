#include "core/sidebar/TabRowLook.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/sidebar/TrayContent.h"

namespace mirl {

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
    if (loading || std::none_of(media.begin(), media.end(), [](const MediaSource& m) { return !m.paused; }))
        return std::nullopt;
    const bool audible = std::any_of(media.begin(), media.end(), [](const MediaSource& m) { return !m.muted; });
    return audible ? TabRowMediaButton{MirlIcon::volume, "mute tab"} : TabRowMediaButton{MirlIcon::muted, "unmute tab"};
}

double sidebarRowFillOpacity(bool hovered, bool pinned) { return hovered ? 0.06 : pinned ? 0.025 : 0; }

double pinnedTileFillOpacity(bool selected, bool hovered) { return selected ? 0.12 : hovered ? 0.08 : 0.045; }

PaletteColor tabGroupColor(std::int64_t index) {
    if (index == 6) return {0, 0, 0, true};
    static const PaletteColor fixed[6] = {
        {241.0 / 255, 214.0 / 255, 145.0 / 255, false},
        {0.92, 0.66, 0.2, false},
        {0.59, 0.69, 0.91, false},
        {0.87, 0.54, 0.59, false},
        {0.43, 0.75, 0.62, false},
        {0.66, 0.58, 0.84, false},
    };
    std::int64_t r = index % 6;
    if (r < 0) r += 6;
    return fixed[r];
}

}  // namespace mirl
