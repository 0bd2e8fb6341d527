#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/base/Uuid.h"
#include "core/sidebar/PinDropPreview.h"

namespace mirl {

// The vertical geometry of the sidebar's tab list: one row per sidebar entry, each followed by
// a 4-point gap. Offsets run downwards from the top of the list; there is one offset more than
// there are rows, and the last one is the total height.
struct TabInsertionLayout {
    struct Row {
        Uuid id;
        // A class flag: searches for an insertion position consider only the rows of one class.
        bool pinned = false;
        double height = 32;
        // The group a tab row belongs to.
        std::optional<Uuid> containerID;
        bool operator==(const Row&) const = default;
    };

    static constexpr double rowSpacing = 4;

    std::vector<double> offsets{0};
    std::vector<Row> rows;

    TabInsertionLayout() = default;
    explicit TabInsertionLayout(std::vector<Row> rows);

    double totalHeight() const { return offsets.back(); }
    // The row under `y` (its gap below included); above the list row 0, below it the last row.
    std::size_t rowIndex(double y) const;
    std::optional<std::size_t> indexOf(const Uuid& id) const;
    // Before the first row of class `pinned` whose middle is at or below `y`, else after the last
    // one; the current position is kept until the pointer is 4 points past the middle between.
    std::optional<TabDropPosition> dropPosition(double y, bool pinned,
                                                const std::optional<TabDropPosition>& current,
                                                const std::optional<Uuid>& excluding) const;
    // Where a position inserts; after a group means after its member rows too.
    std::optional<std::size_t> insertionIndex(const std::optional<TabDropPosition>& position) const;
    // A drop at `position` would leave the tab where it stands.
    bool isNoOpMove(const std::optional<TabDropPosition>& position, const Uuid& tabID) const;
};

struct IndexRange {
    std::size_t lower = 0;
    std::size_t upper = 0;
    bool operator==(const IndexRange&) const = default;
};

// Lists longer than this mount only the rows near the viewport.
inline constexpr std::size_t fullyMountedRowLimit = 64;

// The rows to mount for a viewport whose top is `visibleTop` and whose height is
// `visibleHeight` (650 when not positive): none mounts every row of a list of at most 64 rows;
// otherwise the visible rows widened by 6 above and 7 below.
std::optional<IndexRange> mountedRange(const TabInsertionLayout& layout, double visibleTop,
                                       double visibleHeight);

// One row built by the list, with the room left above it for the rows not built before it.
struct MountedRow {
    std::size_t index = 0;
    double gap = 0;
    bool operator==(const MountedRow&) const = default;
};
struct MountedRows {
    std::vector<MountedRow> rows;
    double trailing = 0;
};

// The rows to build for `range` (none: all) of a list of `entryIDs`, with the rows named in
// `kept` (a dragged tab or group, a group being renamed) built wherever they are, and the gaps
// that keep the list its full height.
MountedRows mountedRows(const TabInsertionLayout& layout, const std::vector<Uuid>& entryIDs,
                        const std::optional<IndexRange>& range, const std::vector<Uuid>& kept);

// The height of the list's document: the rows without the last gap plus 16 points below them,
// never less than the visible height.
double tabListDocumentHeight(const TabInsertionLayout& layout, double visibleHeight);

// Where the viewport's top moves so that row `index` shows whole, by the least distance; none
// when the row already shows or the viewport has no height.
std::optional<double> scrollTargetForRow(const TabInsertionLayout& layout, std::size_t index,
                                         double visibleTop, double visibleHeight);

// The scroll step while a drag hovers near an edge: `fromTop` is the pointer's distance from the
// visible area's top. Up to 12 points a step at the edge, nothing from 28 points inwards.
double dragAutoscrollStep(double fromTop, double visibleHeight);

// Lets autoscroll steps through at most every 0.04 seconds; the first step of a drag at once.
class DragAutoscrollPacer {
public:
    static constexpr double interval = 0.04;
    // True when a step may run at `now` (seconds); records the step.
    bool admit(double now);
    // Seconds from `now` until a step may run.
    double wait(double now) const;
    // Forgets the last step, so the next drag's first step runs at once.
    void reset() { lastScroll_.reset(); }

private:
    std::optional<double> lastScroll_;
};

// A drag resting in an edge band gets no updates from the toolkit, so the list keeps stepping on
// a timer: the seconds until the next step, none once the pointer is clear of the bands.
std::optional<double> restingAutoscrollDelay(double fromTop, double visibleHeight, const DragAutoscrollPacer& pacer,
                                             double now);

}  // namespace mirl
