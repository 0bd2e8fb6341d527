/*
 * Stores a widget's cell and priority as a JSON object of three integers and reads them back; both
 * directions must use the same keys.
 */
#include "core/start/StartWidgetPosition.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const StartWidgetPosition& value) {
    out.beginObject();
    putMember(out, "column", value.column);
    putMember(out, "row", value.row);
    putMember(out, "priority", value.priority);
    out.endObject();
}

void fromJson(const JsonIn& in, StartWidgetPosition& out) {
    out.column = in.get<std::int64_t>("column");
    out.row = in.get<std::int64_t>("row");
    out.priority = in.get<std::int64_t>("priority");
}

}  // namespace mirl
