/*
 * Animates the tab list by keeping, for each row, eased offsets and an opacity relative to the
 * layout's own positions. Each update compares the new layout and drop indicator with the previous
 * state and retargets what changed; drawing code then samples the poses for a given time. Times
 * are passed in by the caller and have to share one clock. The style decides whether changes move,
 * only fade or jump. The latest settling time is stored, so it is known when the motion ends.
 */
#include "core/sidebar/TabListMotion.h"

#include <algorithm>

#include "core/sidebar/TabClosingMotion.h"

namespace mirl {

double EasedValue::value(double now) const {
    // Also covers a duration of zero, so the division below never sees one.
    if (!(duration_ > 0) || now >= start_ + duration_) return to_;
    if (now <= start_) return from_;
    return from_ + (to_ - from_) * easeOut((now - start_) / duration_);
}

void EasedValue::moveTo(double target, double duration, double now) {
    // Has to be read before the fields change: a motion interrupted halfway continues from where
    // it is, without a jump.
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
}

void TabListMotion::update(const TabInsertionLayout& layout, const std::optional<DropIndicatorPlacement>& indicator,
                           const Style& style, double now) {
    const bool animated = style.kind == Style::Kind::move;
    const bool fades = style.kind != Style::Kind::jump;
    // The first update only records the rows, so a list that has just appeared does not fade in as
    // a whole.
    const bool entrances = fades && style.entrances && seen_;
    std::map<Uuid, Row> rows;
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const Uuid& id = layout.rows[i].id;
        const double top = layout.offsets[i];
        const double shift = indicator && i >= indicator->shiftFrom ? DropIndicatorPlacement::rowShift : 0;
        Row row;
        if (auto old = rows_.find(id); old != rows_.end()) {
            row = old->second;
            // A row going from 72 to 108 gets a slide of -36, so it is still drawn at 72, and the
            // slide then eases to 0.
            if (row.top != top) {
                // From where it is drawn now, even in the middle of another slide.
                row.slide.set(row.slide.value(now) + row.top - top);
                row.top = top;
                ease(row.slide, 0, rowReorderDuration, animated, now);
            } else if (!animated) {
                row.slide.set(0);
            }
            // Compares targets, not current values: repeated updates during a drag would otherwise
            // restart the motion each time.
            if (row.shift.target() != shift) ease(row.shift, shift, dropIndicatorMotionDuration, animated, now);
            else if (!animated) row.shift.set(shift);
            // A jump also completes a fade-in that is still running.
            if (!fades) row.fade.set(1);
        } else {
            row.top = top;
            row.shift.set(shift);
            // Rows named in ownEntrance take their place without the list's fade and slide.
            const bool own = std::find(style.ownEntrance.begin(), style.ownEntrance.end(), id) != style.ownEntrance.end();
            if (entrances && !own) {
                // A row new to the list fades in, sliding from the edge new tabs come from by
                // its own height; with reduced motion it only fades.
                row.fade.set(0);
                ease(row.fade, 1, rowReorderDuration, true, now);
                if (animated) {
                    const double height = layout.rows[i].height;
                    row.slide.set(style.fromTop ? -height : height);
                    ease(row.slide, 0, rowReorderDuration, true, now);
                }
            }
        }
        rows.emplace(id, row);
    }
    if (style.kind == Style::Kind::fade && entrances) {
        // With reduced motion a row that goes fades out where it was drawn.
        for (const auto& [id, row] : rows_) {
            if (rows.contains(id)) continue;
            Leaving leaving;
            // Layout position, shift and slide are frozen into one top, since the row no longer
            // follows the layout. The fade likewise starts from its present opacity.
            leaving.top = row.top + row.shift.value(now) + row.slide.value(now);
            leaving.fade.set(row.fade.value(now));
            ease(leaving.fade, 0, rowReorderDuration, true, now);
            leaving_[id] = leaving;
        }
    }
    if (!fades || !style.entrances) leaving_.clear();
    // A row that came back is drawn by the list again, so its leaving copy goes, as do copies
    // whose fade is over.
    std::erase_if(leaving_, [&](const auto& entry) {
        return rows.contains(entry.first) || !entry.second.fade.moving(now);
    });
    rows_ = std::move(rows);
    seen_ = true;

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
        // Without animation this runs even when the target already matches, which ends a fade in
        // progress at once.
        if (opacity_.target() != 1 || !animated) ease(opacity_, 1, d, animated, now);
    } else if (opacity_.target() != 0 || !animated) {
        ease(opacity_, 0, d, animated, now);
    }

    // Recomputed from nothing at each update, since retargeting or dropping a row can make the end
    // earlier as well as later.
    settlesAt_ = 0;
    for (const EasedValue* value : {&top_, &leading_, &trailing_, &opacity_})
        settlesAt_ = std::max(settlesAt_, value->settlesAt());
    for (const auto& [id, row] : rows_)
        settlesAt_ = std::max({settlesAt_, row.shift.settlesAt(), row.slide.settlesAt(), row.fade.settlesAt()});
    for (const auto& [id, leaving] : leaving_) settlesAt_ = std::max(settlesAt_, leaving.fade.settlesAt());
}

double TabListMotion::rowOffset(const Uuid& id, double now) const {
    auto row = rows_.find(id);
    // Shift makes room for the drop indicator and slide covers reordering; they run independently
    // and add up. An unknown row stands at its layout position.
    return row == rows_.end() ? 0 : row->second.shift.value(now) + row->second.slide.value(now);
}

double TabListMotion::rowOpacity(const Uuid& id, double now) const {
    auto row = rows_.find(id);
    return row == rows_.end() ? 1 : row->second.fade.value(now);
}

std::vector<TabListMotion::LeavingRow> TabListMotion::leavingRows(double now) const {
    std::vector<LeavingRow> rows;
    for (const auto& [id, leaving] : leaving_) {
        const double opacity = leaving.fade.value(now);
        // Finished copies stay in the map until the next update, so they are filtered out here.
        if (opacity > 0) rows.push_back({id, leaving.top, opacity});
    }
    return rows;
}

std::optional<TabListMotion::IndicatorPose> TabListMotion::indicator(double now) const {
    const double opacity = opacity_.value(now);
    // An indicator that is just starting to fade in also has opacity 0; its target of 1 keeps it
    // from being reported as gone.
    if (opacity_.target() == 0 && opacity <= 0) return std::nullopt;
    return IndicatorPose{top_.value(now), leading_.value(now), trailing_.value(now), opacity};
}

}  // namespace mirl
