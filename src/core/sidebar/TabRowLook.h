#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sites/MirlIcon.h"
#include "core/tabs/MediaSources.h"

namespace mirl {

// What a tab row shows at its trailing end and how much room that takes from the title.
struct TabRowState {
    bool pinned = false;
    bool inPinnedGroup = false;
    bool hovered = false;
    bool busy = false;  // loading, or playing media
};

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

// Opacity of the primary colour behind a row that is not selected.
double sidebarRowFillOpacity(bool hovered, bool pinned);
// Opacity of a pinned tile's background.
double pinnedTileFillOpacity(bool selected, bool hovered);

// A colour of the preset palette, sRGB 0…1; `accent` for the system's accent colour.
struct PaletteColor {
    double red = 0, green = 0, blue = 0;
    bool accent = false;
    bool operator==(const PaletteColor&) const = default;
};
// Index 6 is the accent colour; every other index wraps into the six fixed colours.
PaletteColor tabGroupColor(std::int64_t index);

}  // namespace mirl
