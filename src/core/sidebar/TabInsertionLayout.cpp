/*
 * Answers geometric questions about the sidebar's tab list from one table of running offsets. A
 * drag goes through dropPosition to get a target row and side, then through insertionIndex for the
 * place in the list and isNoOpMove to see whether anything would change. For long lists,
 * mountedRange picks the rows near the viewport and mountedRows turns them into rows and gaps that
 * keep the scroll height. The remaining functions compute scroll targets and the speed and pacing
 * of autoscroll during a drag.
 */
#include "core/sidebar/TabInsertionLayout.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace mirl {

TabInsertionLayout::TabInsertionLayout(std::vector<Row> newRows) : rows(std::move(newRows)) {
    offsets.reserve(rows.size() + 1);
    // Relies on offsets already holding its leading 0. Two rows of 32 points give 0, 36, 72.
    for (const auto& row : rows) offsets.push_back(offsets.back() + row.height + rowSpacing);
}

std::size_t TabInsertionLayout::rowIndex(double y) const {
    if (rows.empty()) return 0;
    std::size_t lo = 0, hi = rows.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        // Finds the first row whose successor starts below y, so with rows of 32 points y = 35 is
        // still row 0 and y = 36 is row 1.
        if (offsets[mid + 1] > y)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::min(lo, rows.size() - 1);
}

std::optional<std::size_t> TabInsertionLayout::indexOf(const Uuid& id) const {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return i;
    return std::nullopt;
}

std::optional<TabDropPosition> TabInsertionLayout::dropPosition(double y, bool pinned,
                                                                const std::optional<TabDropPosition>& current,
                                                                const std::optional<Uuid>& excluding) const {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].pinned == pinned && rows[i].id != excluding) candidates.push_back(i);
    if (candidates.empty()) return std::nullopt;
    auto midpoint = [&](std::size_t row) { return offsets[row] + 0.5 * rows[row].height; };

    std::optional<TabDropPosition> next;
    for (auto c : candidates)
        if (midpoint(c) >= y) {
            next = TabDropPosition{rows[c].id, false};
            break;
        }
    if (!next) next = TabDropPosition{rows[candidates.back()].id, true};

    // Numbers the gaps between candidates, so that "after the first" and "before the second" are
    // both slot 1 and count as the same place. A target that is gone or excluded has no slot, and
    // then the new position wins at once.
    auto slot = [&](const std::optional<TabDropPosition>& position) -> std::optional<std::size_t> {
        if (!position) return std::nullopt;
        for (std::size_t k = 0; k < candidates.size(); ++k)
            if (rows[candidates[k]].id == position->target) return k + (position->after ? 1 : 0);
        return std::nullopt;
    };
    auto e = slot(current), f = slot(next);
    if (e && f && *e != *f) {
        // Stops the indicator flickering around a middle. With middles at 16 and 52, slot 1 moves
        // on to slot 2 only from y = 56, and back to slot 0 only from y = 12. The smaller slot is
        // below the larger one, which keeps both candidate indices in range.
        if (*e < *f && y < midpoint(candidates[*e]) + 4) return current;
        if (*f < *e && y > midpoint(candidates[*e - 1]) - 4) return current;
    }
    return next;
}

std::optional<std::size_t> TabInsertionLayout::insertionIndex(
    const std::optional<TabDropPosition>& position) const {
    if (!position || rows.empty()) return std::nullopt;
    auto k = indexOf(position->target);
    if (!k) return std::nullopt;
    if (!position->after) return *k;
    // Expects a group's members to follow it directly: a group at 2 with members at 3 and 4
    // inserts at 5.
    std::size_t index = *k + 1;
    while (index < rows.size() && rows[index].containerID == position->target) ++index;
    return index;
}

bool TabInsertionLayout::isNoOpMove(const std::optional<TabDropPosition>& position, const Uuid& tabID) const {
    if (rows.empty()) return true;
    auto i = indexOf(tabID);
    if (!i) return true;
    auto n = insertionIndex(position);
    // The index counts the list with the tab still in it, so for a tab at 3 both 3 and 4 mean its
    // present place. An unknown tab or position also counts as no move.
    return !n || *n == *i || *n == *i + 1;
}

std::optional<IndexRange> mountedRange(const TabInsertionLayout& layout, double visibleTop,
                                       double visibleHeight) {
    if (layout.rows.size() <= fullyMountedRowLimit) return std::nullopt;
    double h = visibleHeight > 0 ? visibleHeight : 650;
    double top = visibleTop < 0 ? 0 : visibleTop;
    std::size_t first = layout.rowIndex(top), last = layout.rowIndex(top + h);
    // Guards the unsigned subtraction near the top of the list. With rows 36 points apart, a top
    // of 720 and a height of 360 show rows 20 to 30 and give the range 14 to 37, upper excluded.
    std::size_t lower = first >= 6 ? first - 6 : 0;
    std::size_t upper = std::min(last + 7, layout.rows.size());
    return IndexRange{lower, std::max(upper, lower)};
}

MountedRows mountedRows(const TabInsertionLayout& layout, const std::vector<Uuid>& entryIDs,
                        const std::optional<IndexRange>& range, const std::vector<Uuid>& kept) {
    const std::size_t n = entryIDs.size();
    std::size_t lower = range ? std::min(range->lower, n) : 0;
    std::size_t upper = range ? std::min(std::max(lower, range->upper), n) : n;
    std::vector<std::size_t> built;
    if (kept.empty()) {
        for (std::size_t i = lower; i < upper; ++i) built.push_back(i);
    } else {
        // Walking the indices in order keeps the built rows ascending, which the gap computation
        // below depends on.
        std::set<Uuid> keep(kept.begin(), kept.end());
        for (std::size_t i = 0; i < n; ++i)
            if ((i >= lower && i < upper) || keep.count(entryIDs[i])) built.push_back(i);
    }
    const auto& offsets = layout.offsets;
    const std::size_t r = layout.rows.size();
    // Clamped because entryIDs may be longer than the layout has rows; extra entries sit at the
    // end of the list.
    auto at = [&](std::size_t i) { return offsets[std::min(i, r)]; };
    MountedRows out;
    std::optional<std::size_t> previous;
    for (auto i : built) {
        // Measured from the end of the previous built row, spacing included: rows 0 and 5 at 36
        // points each leave 180 - 36 = 144.
        double gap = previous ? at(i) - at(std::min(*previous + 1, r)) : at(i) - offsets[0];
        out.rows.push_back({i, gap});
        previous = i;
    }
    double after = previous ? at(std::min(*previous + 1, r)) : offsets[0];
    // The clamp matters when the last row is built: its spacing is already past the trimmed total,
    // which would give -4.
    out.trailing = std::max(0.0, std::max(offsets[r] - TabInsertionLayout::rowSpacing, 0.0) - after);
    return out;
}

double tabListDocumentHeight(const TabInsertionLayout& layout, double visibleHeight) {
    return std::max(visibleHeight, std::max(layout.totalHeight() - TabInsertionLayout::rowSpacing, 0.0) + 16);
}

std::optional<double> scrollTargetForRow(const TabInsertionLayout& layout, std::size_t index,
                                         double visibleTop, double visibleHeight) {
    if (index >= layout.rows.size() || !(visibleHeight > 0)) return std::nullopt;
    double top = layout.offsets[index], bottom = top + layout.rows[index].height;
    double target = visibleTop;
    // The top edge is tested first, so a row taller than the viewport that starts above it is
    // aligned by its top.
    if (top < visibleTop)
        target = top;
    else if (bottom > visibleTop + visibleHeight)
        target = bottom - visibleHeight;
    if (std::abs(target - visibleTop) <= 0.5) return std::nullopt;
    return std::max(target, 0.0);
}

double dragAutoscrollStep(double fromTop, double visibleHeight) {
    constexpr double edge = 28, fastest = 12;
    double direction = 0, distance = 0;
    if (fromTop < edge) {
        direction = -fastest;
        distance = fromTop;
    } else if (double fromBottom = visibleHeight - fromTop; fromBottom < edge) {
        direction = fastest;
        distance = fromBottom;
    } else {
        return 0;
    }
    // Grows linearly towards the edge: 7 points from the top gives -9. A pointer beyond the edge
    // has a negative distance, which is clamped to the full 12.
    return (1 - std::max(distance, 0.0) / edge) * direction;
}

bool DragAutoscrollPacer::admit(double now) {
    // A refused step leaves the recorded time alone, so frequent calls do not push the next step
    // back.
    if (lastScroll_ && now - *lastScroll_ < interval) return false;
    lastScroll_ = now;
    return true;
}

double DragAutoscrollPacer::wait(double now) const {
    return lastScroll_ ? std::max(*lastScroll_ + interval - now, 0.0) : 0.0;
}

std::optional<double> restingAutoscrollDelay(double fromTop, double visibleHeight, const DragAutoscrollPacer& pacer,
                                             double now) {
    if (visibleHeight <= 0 || dragAutoscrollStep(fromTop, visibleHeight) == 0) return std::nullopt;
    // Only asks the pacer; the step is recorded when admit lets it run.
    return pacer.wait(now);
}

}  // namespace mirl
