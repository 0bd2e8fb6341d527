/*
 * Writes a dragged widget's window, profile and id as JSON and reads them back from a drop, with
 * one field list for both directions.
 */
#include "core/start/StartWidgetDrag.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto startWidgetDragFields = [](auto& field, auto& drag) {
    field("window", drag.window);
    field("profile", drag.profile);
    field("widget", drag.widget);
};

void toJson(JsonWriter& out, const StartWidgetDrag& value) { writeFields(out, value, startWidgetDragFields); }
void fromJson(const JsonIn& in, StartWidgetDrag& out) { readFields(in, out, startWidgetDragFields); }

std::optional<StartWidgetDrag> decodeStartWidgetDrag(std::string_view data) {
    if (data.empty() || data.size() > StartWidgetDrag::maximumPayloadBytes) return std::nullopt;
    try {
        // A JsonError from malformed input becomes an empty result, so the caller handles it like
        // an oversized drop; other exceptions pass through.
        return decodeDocument<StartWidgetDrag>(data);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

}  // namespace mirl
