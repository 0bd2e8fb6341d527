#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

// When the performance indicator is shown. Stored by its raw value (the case name).
enum class PerformanceIndicatorVisibility { whenActive, always, never };

const char* toString(PerformanceIndicatorVisibility value);
std::optional<PerformanceIndicatorVisibility> performanceIndicatorVisibilityFromString(std::string_view text);
const std::vector<PerformanceIndicatorVisibility>& allPerformanceIndicatorVisibilities();

void toJson(JsonWriter& out, PerformanceIndicatorVisibility value);
void fromJson(const JsonIn& in, PerformanceIndicatorVisibility& out);

}  // namespace mirl
