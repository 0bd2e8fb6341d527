#include "core/start/StartWidgetSize.h"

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

Json toJson(StartWidgetSize value) { return Json(toString(value)); }
void fromJson(const JsonIn& in, StartWidgetSize& out) { fromJsonEnum(in, sizeTexts, out); }

}  // namespace mirl
