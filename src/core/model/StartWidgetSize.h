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

// 2 for tall and large, 1 for the others.
int rowSpan(StartWidgetSize size);
// The width in points on a grid of `columns` layout columns of `columnWidth` each.
double width(StartWidgetSize size, int columns, double columnWidth);
// The height in points; a square is as high as a cell column is wide.
double height(StartWidgetSize size, double columnWidth);
// The width of one cell column: half a layout column less the gap, or the whole column when
// it is too narrow to split (never below 0).
double cellColumnWidth(double columnWidth);

void toJson(JsonWriter& out, StartWidgetSize value);
void fromJson(const JsonIn& in, StartWidgetSize& out);

}  // namespace mirl
