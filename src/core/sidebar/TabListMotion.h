#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/Uuid.h"
#include "core/sidebar/SidebarEntries.h"
#include "core/sidebar/TabInsertionLayout.h"

namespace mirl {

// Both ease out: the insertion indicator and the rows making room for it follow a new drop
// position in 0.14 s; rows whose place changed with the list slide there in 0.16 s, and rows
// come in (and, with reduced motion, go) in the same time.
inline constexpr double dropIndicatorMotionDuration = 0.14;
inline constexpr double rowReorderDuration = 0.16;

// A value easing out towards its target over a set time, read at any time (seconds).
class EasedValue {
public:
    explicit EasedValue(double value = 0) : from_(value), to_(value) {}

    double value(double now) const;
    double target() const { return to_; }
    bool moving(double now) const { return from_ != to_ && now < start_ + duration_; }
    // When the value comes to rest (0 once it stands).
    double settlesAt() const { return from_ != to_ ? start_ + duration_ : 0; }
    // Heads for `target` from where the value stands at `now`; at once when `duration` is not
    // positive.
    void moveTo(double target, double duration, double now);
    // Stands at `value` from now on.
    void set(double value);

private:
    double from_;
    double to_;
    double start_ = 0;
    double duration_ = 0;
};

// The moving parts of the tab list over time: where each row is drawn below its place in the
// layout, how opaque it is, the rows that fade out where they stood, and the insertion
// indicator's line.
class TabListMotion {
public:
    // How the list's changes show.
    struct Style {
        // jump: everything stands at once where it is headed. fade (reduced motion): nothing
        // moves, rows fade in as they come and out as they go. move: the indicator and rows glide,
        // new rows fade in sliding from an edge, rows that go vanish.
        enum class Kind { jump, fade, move };
        Style(Kind kind = Kind::move, bool fromTop = true, bool entrances = true, std::vector<Uuid> ownEntrance = {})
            : kind(kind), fromTop(fromTop), entrances(entrances), ownEntrance(std::move(ownEntrance)) {}
        Kind kind;
        // New rows slide in from the top edge, else from the bottom.
        bool fromTop;
        // Rows new to the list come in; false when the list as a whole is replaced.
        bool entrances;
        // New rows that bring an entrance of their own and stand still and opaque here.
        std::vector<Uuid> ownEntrance;
    };
    // A row gone from the list, fading out where it was last drawn.
    struct LeavingRow {
        Uuid id;
        double top = 0;
        double opacity = 0;
    };

    struct IndicatorPose {
        double top = 0;
        double leading = 0;
        double trailing = 0;
        double opacity = 0;
        bool operator==(const IndicatorPose&) const = default;
    };

    // Takes the list's layout and indicator at `now`. Rows whose place changed slide from where
    // they were drawn; the rows from the indicator on move down to make room, the others back
    // up; the indicator glides to its new line, fades in where it first shows and fades out where
    // it stood. Unanimated, everything stands at once where it is headed.
    void update(const TabInsertionLayout& layout, const std::optional<DropIndicatorPlacement>& indicator,
                const Style& style, double now);
    void update(const TabInsertionLayout& layout, const std::optional<DropIndicatorPlacement>& indicator,
                bool animated, double now) {
        update(layout, indicator, Style{animated ? Style::Kind::move : Style::Kind::jump}, now);
    }

    // How far below its place in the layout the row is drawn at `now`.
    double rowOffset(const Uuid& id, double now) const;
    // How opaque the row is drawn at `now`.
    double rowOpacity(const Uuid& id, double now) const;
    // The rows still fading out at `now`.
    std::vector<LeavingRow> leavingRows(double now) const;
    // The indicator as drawn at `now`: none once it has faded out.
    std::optional<IndicatorPose> indicator(double now) const;
    bool moving(double now) const { return now < settlesAt_; }

private:
    struct Row {
        double top = 0;
        EasedValue shift;
        EasedValue slide;
        EasedValue fade{1};
    };
    struct Leaving {
        double top = 0;
        EasedValue fade;
    };
    void ease(EasedValue& value, double target, double duration, bool animated, double now);

    std::map<Uuid, Row> rows_;
    std::map<Uuid, Leaving> leaving_;
    // The list has been seen once: rows of the first look are there already, not new.
    bool seen_ = false;
    EasedValue top_, leading_, trailing_, opacity_;
    double settlesAt_ = 0;
};

}  // namespace mirl
