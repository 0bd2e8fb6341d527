#include "core/model/StartWidgetPosition.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto startWidgetPositionFields = [](auto& field, auto& position) {
    field("column", position.column);
    field("row", position.row);
    field("priority", position.priority);
};

void toJson(JsonWriter& out, const StartWidgetPosition& value) {
    writeFields(out, value, startWidgetPositionFields);
}
void fromJson(const JsonIn& in, StartWidgetPosition& out) { readFields(in, out, startWidgetPositionFields); }

}  // namespace mirl
