#pragma once

#include <optional>
#include <string>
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

// The widget's name in the interface, its symbol and the one line under its title in the gallery.
const char* title(StartWidgetKind kind);
const char* systemSymbolName(StartWidgetKind kind);
const char* detail(StartWidgetKind kind);
// The title of the kind an id names, or the id itself when it names none.
std::string startWidgetTitle(std::string_view id);

}  // namespace mirl
