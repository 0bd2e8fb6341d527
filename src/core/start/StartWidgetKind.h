#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace mirl {

// The start-page widget kinds. A widget is named by its kind's raw value (the case name);
// personalisation lists keep those ids as plain text.
enum class StartWidgetKind {
    search,
    pins,
    clock,
    weather,
    recent,
    notes,
    calendar,
    downloads,
    checklist,
    worldClock,
    timer,
    stopwatch,
    battery,
    browsingTime,
};

const char* toString(StartWidgetKind kind);
// Exact, case-sensitive; none for any other text.
std::optional<StartWidgetKind> startWidgetKindFromString(std::string_view text);
const std::vector<StartWidgetKind>& allStartWidgetKinds();

}  // namespace mirl
