/*
 * Converts the visibility of the performance indicator to and from its text, and uses that same
 * text as its JSON value.
 */
#include "core/model/PerformanceIndicatorVisibility.h"

#include "core/base/Json.h"

namespace mirl {

namespace {

// The stored text comes from here and not from the enumerator's position, so reordering the enum
// leaves saved settings readable.
const EnumText<PerformanceIndicatorVisibility> visibilityTexts[] = {
    {PerformanceIndicatorVisibility::whenActive, "whenActive"},
    {PerformanceIndicatorVisibility::always, "always"},
    {PerformanceIndicatorVisibility::never, "never"},
};

}  // namespace

const char* toString(PerformanceIndicatorVisibility value) { return enumToText(visibilityTexts, value); }
std::optional<PerformanceIndicatorVisibility> performanceIndicatorVisibilityFromString(
    std::string_view text) {
    return enumFromText(visibilityTexts, text);
}
const std::vector<PerformanceIndicatorVisibility>& allPerformanceIndicatorVisibilities() {
    // Made once on first use; callers share this one list.
    static const auto all = enumCases(visibilityTexts);
    return all;
}

void toJson(JsonWriter& out, PerformanceIndicatorVisibility value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, PerformanceIndicatorVisibility& out) {
    fromJsonEnum(in, visibilityTexts, out);
}

}  // namespace mirl
