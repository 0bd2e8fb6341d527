#pragma once

#include <map>
#include <optional>

#include "core/base/Uuid.h"
#include "core/sidebar/SidebarEntries.h"
#include "core/sidebar/TabInsertionLayout.h"

namespace mirl {

// Both ease out: the insertion indicator and the rows making room for it follow a new drop
// position in 0.14 s; rows whose place changed with the list slide there in 0.16 s.
inline constexpr double dropIndicatorMotionDuration = 0.14;
inline constexpr double rowReorderDuration = 0.16;

// A value easing out towards its target over a set time, read at any time (seconds).
class EasedValue {
public:
    explicit EasedValue(double value = 0) : from_(value), to_(value) {}

    double value(double now) const;
    double target() const { return to_; }
    bool moving(double now) const { return from_ != to_ && now < start_ + duration_; }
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
// layout, and the insertion indicator's line.
class TabListMotion {
public:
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
                bool animated, double now);

    // How far below its place in the layout the row is drawn at `now`.
    double rowOffset(const Uuid& id, double now) const;
    // The indicator as drawn at `now`: none once it has faded out.
    std::optional<IndicatorPose> indicator(double now) const;
    bool moving(double now) const { return now < settlesAt_; }

private:
    struct Row {
        double top = 0;
        EasedValue shift;
        EasedValue slide;
    };
    void ease(EasedValue& value, double target, double duration, bool animated, double now);

    std::map<Uuid, Row> rows_;
    EasedValue top_, leading_, trailing_, opacity_;
    double settlesAt_ = 0;
};

}  // namespace mirl
