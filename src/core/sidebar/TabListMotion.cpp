#include "core/sidebar/TabListMotion.h"

#include <algorithm>

#include "core/sidebar/TabClosingMotion.h"

namespace mirl {

double EasedValue::value(double now) const {
    if (!(duration_ > 0) || now >= start_ + duration_) return to_;
    if (now <= start_) return from_;
    return from_ + (to_ - from_) * easeOut((now - start_) / duration_);
}

void EasedValue::moveTo(double target, double duration, double now) {
    from_ = value(now);
    to_ = target;
    start_ = now;
    duration_ = duration > 0 ? duration : 0;
    if (duration_ == 0) from_ = to_;
}

void EasedValue::set(double value) {
    from_ = to_ = value;
    duration_ = 0;
}

void TabListMotion::ease(EasedValue& value, double target, double duration, bool animated, double now) {
    value.moveTo(target, animated ? duration : 0, now);
    if (value.moving(now)) settlesAt_ = std::max(settlesAt_, now + duration);
}

void TabListMotion::update(const TabInsertionLayout& layout, const std::optional<DropIndicatorPlacement>& indicator,
                           bool animated, double now) {
    std::map<Uuid, Row> rows;
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const Uuid& id = layout.rows[i].id;
        const double top = layout.offsets[i];
        const double shift = indicator && i >= indicator->shiftFrom ? DropIndicatorPlacement::rowShift : 0;
        Row row;
        if (auto old = rows_.find(id); old != rows_.end()) {
            row = old->second;
            if (row.top != top) {
                // From where it is drawn now, even in the middle of another slide.
                row.slide.set(row.slide.value(now) + row.top - top);
                row.top = top;
                ease(row.slide, 0, rowReorderDuration, animated, now);
            } else if (!animated) {
                row.slide.set(0);
            }
            if (row.shift.target() != shift) ease(row.shift, shift, dropIndicatorMotionDuration, animated, now);
            else if (!animated) row.shift.set(shift);
        } else {
            // A row new to the list stands where it belongs.
            row.top = top;
            row.shift.set(shift);
        }
        rows.emplace(id, row);
    }
    rows_ = std::move(rows);

    const double d = dropIndicatorMotionDuration;
    if (indicator) {
        // A line still drawn glides to its new place; one that had gone shows where it belongs.
        if (opacity_.value(now) > 0 && animated) {
            if (top_.target() != indicator->top) ease(top_, indicator->top, d, animated, now);
            if (leading_.target() != indicator->leading) ease(leading_, indicator->leading, d, animated, now);
            if (trailing_.target() != indicator->trailing) ease(trailing_, indicator->trailing, d, animated, now);
        } else {
            top_.set(indicator->top);
            leading_.set(indicator->leading);
            trailing_.set(indicator->trailing);
        }
        if (opacity_.target() != 1 || !animated) ease(opacity_, 1, d, animated, now);
    } else if (opacity_.target() != 0 || !animated) {
        ease(opacity_, 0, d, animated, now);
    }
    if (!animated) settlesAt_ = 0;
}

double TabListMotion::rowOffset(const Uuid& id, double now) const {
    auto row = rows_.find(id);
    return row == rows_.end() ? 0 : row->second.shift.value(now) + row->second.slide.value(now);
}

std::optional<TabListMotion::IndicatorPose> TabListMotion::indicator(double now) const {
    const double opacity = opacity_.value(now);
    if (opacity_.target() == 0 && opacity <= 0) return std::nullopt;
    return IndicatorPose{top_.value(now), leading_.value(now), trailing_.value(now), opacity};
}

}  // namespace mirl
