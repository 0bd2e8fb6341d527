#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

// Per-widget settings; an absent field means the widget's own default.
struct StartWidgetOptions {
    std::optional<bool> clock24Hour;
    std::optional<bool> clockSeconds;
    std::optional<std::int64_t> itemLimit;
    std::optional<bool> largerNotes;
    std::optional<bool> hideCompleted;
    // Time-zone identifiers of the world clock, in display order.
    std::optional<std::vector<std::string>> timeZones;

    bool operator==(const StartWidgetOptions&) const = default;
};

void toJson(JsonWriter& out, const StartWidgetOptions& value);
void fromJson(const JsonIn& in, StartWidgetOptions& out);

}  // namespace mirl
