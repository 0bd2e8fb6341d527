/*
 * Works out the geometry and order arithmetic of dragging profile rows, without moving anything
 * itself. Positions are indices into the order as it stands before the drop, with the dragged
 * profile still in it. Ids missing from the order give no result.
 */
#include "core/profiles/ProfileReorder.h"

#include <algorithm>

namespace mirl::ProfileReorder {

namespace {

std::optional<std::size_t> indexOf(const std::vector<Uuid>& order, const Uuid& id) {
    auto found = std::find(order.begin(), order.end(), id);
    if (found == order.end()) return std::nullopt;
    return static_cast<std::size_t>(found - order.begin());
}

}  // namespace

std::optional<ProfileDropPosition> dropPosition(const std::vector<Uuid>& order, const Uuid& dragged,
                                                const Uuid& target, double y, double rowHeight) {
    if (dragged == target) return std::nullopt;
    const auto from = indexOf(order, dragged), to = indexOf(order, target);
    if (!from || !to) return std::nullopt;
    const bool after = y > rowHeight / 2;
    // Insertion counts gaps, where gap i lies before item i. In A, B, C with A dragged, the upper
    // half of B gives gap 1, which is just behind A and so no move; its lower half gives gap 2 and
    // is a drop after B.
    const std::size_t insertion = *to + (after ? 1 : 0);
    if (insertion == *from || insertion == *from + 1) return std::nullopt;
    return ProfileDropPosition{target, after};
}

std::optional<Uuid> neighborID(const std::vector<Uuid>& order, const Uuid& id, int offset) {
    const auto index = indexOf(order, id);
    if (!index) return std::nullopt;
    // Signed arithmetic keeps −1 from the first row below zero instead of wrapping round to a huge
    // index.
    const auto j = static_cast<long long>(*index) + offset;
    if (j < 0 || j >= static_cast<long long>(order.size())) return std::nullopt;
    return order[static_cast<std::size_t>(j)];
}

bool carriesProfile(std::string_view text, const Uuid& dragged) { return text == dragged.toString(); }

Size dragImageSize(Size row) { return {std::clamp(row.width, 160.0, 300.0), std::clamp(row.height, 36.0, 64.0)}; }

Line insertionLine(Size row, bool after) {
    return {24, after ? row.height - 2 : 0, std::max(row.width - 24, 0.0), 2};
}

}  // namespace mirl::ProfileReorder
