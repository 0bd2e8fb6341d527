#pragma once

#include <cstdint>

#include "core/base/JsonFwd.h"

namespace mirl {

// The saved grid cell of a start-page widget.
struct StartWidgetPosition {
    // Cell column, 0...3.
    std::int64_t column = 0;
    // Grid row, 0...128.
    std::int64_t row = 0;
    // Which saved position wins a collision; higher wins, 0 when nobody placed it by hand.
    std::int64_t priority = 0;

    bool operator==(const StartWidgetPosition&) const = default;
};

void toJson(JsonWriter& out, const StartWidgetPosition& value);
void fromJson(const JsonIn& in, StartWidgetPosition& out);

}  // namespace mirl
