#include "core/model/StartWidgetOptions.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto startWidgetOptionsFields = [](auto& field, auto& options) {
    field("clock24Hour", options.clock24Hour);
    field("clockSeconds", options.clockSeconds);
    field("itemLimit", options.itemLimit);
    field("largerNotes", options.largerNotes);
    field("hideCompleted", options.hideCompleted);
    field("timeZones", options.timeZones);
};

void toJson(JsonWriter& out, const StartWidgetOptions& value) {
    writeFields(out, value, startWidgetOptionsFields);
}
void fromJson(const JsonIn& in, StartWidgetOptions& out) { readFields(in, out, startWidgetOptionsFields); }

}  // namespace mirl
