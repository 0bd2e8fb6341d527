#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

// The size of a start-page widget on the grid. Stored by its raw value (the case name).
enum class StartWidgetSize { small, square, wide, tall, large, banner };

const char* toString(StartWidgetSize size);
std::optional<StartWidgetSize> startWidgetSizeFromString(std::string_view text);
const std::vector<StartWidgetSize>& allStartWidgetSizes();

void toJson(JsonWriter& out, StartWidgetSize value);
void fromJson(const JsonIn& in, StartWidgetSize& out);

}  // namespace mirl
