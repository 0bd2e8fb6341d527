#include "core/model/StartWidgetSize.h"

#include "core/base/Json.h"

namespace mirl {

namespace {

const EnumText<StartWidgetSize> sizeTexts[] = {
    {StartWidgetSize::small, "small"}, {StartWidgetSize::square, "square"},
    {StartWidgetSize::wide, "wide"},   {StartWidgetSize::tall, "tall"},
    {StartWidgetSize::large, "large"}, {StartWidgetSize::banner, "banner"},
};

}  // namespace

const char* toString(StartWidgetSize size) { return enumToText(sizeTexts, size); }
std::optional<StartWidgetSize> startWidgetSizeFromString(std::string_view text) {
    return enumFromText(sizeTexts, text);
}
const std::vector<StartWidgetSize>& allStartWidgetSizes() {
    static const auto all = enumCases(sizeTexts);
    return all;
}

int rowSpan(StartWidgetSize size) {
    return size == StartWidgetSize::tall || size == StartWidgetSize::large ? 2 : 1;
}

double cellColumnWidth(double columnWidth) {
    if (!(columnWidth >= 0)) return 0;
    return columnWidth >= 16 ? (columnWidth - 16) / 2 : columnWidth;
}

double width(StartWidgetSize size, int columns, double columnWidth) {
    switch (size) {
        case StartWidgetSize::square:
            return cellColumnWidth(columnWidth);
        case StartWidgetSize::small:
        case StartWidgetSize::tall:
            return columnWidth;
        case StartWidgetSize::wide:
        case StartWidgetSize::large:
        case StartWidgetSize::banner:
            return columns * columnWidth + (columns - 1) * 16.0;
    }
    return columnWidth;
}

double height(StartWidgetSize size, double columnWidth) {
    switch (size) {
        case StartWidgetSize::banner:
            return 56;
        case StartWidgetSize::square:
            return cellColumnWidth(columnWidth);
        case StartWidgetSize::tall:
        case StartWidgetSize::large:
            return 368;
        default:
            return 176;
    }
}

void toJson(JsonWriter& out, StartWidgetSize value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, StartWidgetSize& out) { fromJsonEnum(in, sizeTexts, out); }

}  // namespace mirl
