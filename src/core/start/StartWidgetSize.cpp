/*
 * Maps the widget sizes to their texts and to JSON through one table, which the lookups in both
 * directions share.
 */
#include "core/start/StartWidgetSize.h"

#include "core/base/Json.h"

namespace mirl {

namespace {

// JSON stores these texts, so a changed one would no longer match values already written.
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
    // Built on the first call and kept, so the returned reference stays valid.
    static const auto all = enumCases(sizeTexts);
    return all;
}

void toJson(JsonWriter& out, StartWidgetSize value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, StartWidgetSize& out) { fromJsonEnum(in, sizeTexts, out); }

}  // namespace mirl
