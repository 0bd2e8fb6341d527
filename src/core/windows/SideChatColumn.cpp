/*
 * Works out how much width the side chat column takes from the page, handle included, and keeps
 * chosen or dragged widths within the column's limits.
 */
#include "core/windows/SideChatColumn.h"

#include <algorithm>

namespace mirl {

double sideChatReservedWidth(const SideChatColumnFacts& facts) {
    if (!facts.shown) return 0;
    double space = facts.available - facts.leadingInset - facts.inset;
    double kept = facts.split ? 500 : 320;
    double needed = kept + SideChatColumn::handleWidth + SideChatColumn::minimumWidth;
    if (space < needed) return 0;
    double width = clampedSideChatWidth(facts.chosenWidth);
    // With 700 points free and no split, a chosen 380 shrinks to 372, and 380 is reserved with the
    // handle.
    return std::min(space - kept - SideChatColumn::handleWidth, width) + SideChatColumn::handleWidth;
}

double clampedSideChatWidth(double width) {
    return std::clamp(width, SideChatColumn::minimumWidth, SideChatColumn::maximumWidth);
}

double draggedSideChatWidth(double startWidth, double translation) {
    return clampedSideChatWidth(startWidth - translation);
}

}  // namespace mirl
