/*
 * Converts a widget's options to and from a JSON object, field by field. Both functions must use
 * the same key texts, or a stored option would not be read back.
 */
#include "core/start/StartWidgetOptions.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const StartWidgetOptions& value) {
    out.beginObject();
    putOptional(out, "clock24Hour", value.clock24Hour);
    putOptional(out, "clockSeconds", value.clockSeconds);
    putOptional(out, "itemLimit", value.itemLimit);
    putOptional(out, "largerNotes", value.largerNotes);
    putOptional(out, "hideCompleted", value.hideCompleted);
    putOptional(out, "timeZones", value.timeZones);
    out.endObject();
}

void fromJson(const JsonIn& in, StartWidgetOptions& out) {
    // Each field is assigned, so whatever the target held before is replaced.
    out.clock24Hour = in.getOptional<bool>("clock24Hour");
    out.clockSeconds = in.getOptional<bool>("clockSeconds");
    out.itemLimit = in.getOptional<std::int64_t>("itemLimit");
    out.largerNotes = in.getOptional<bool>("largerNotes");
    out.hideCompleted = in.getOptional<bool>("hideCompleted");
    out.timeZones = in.getOptional<std::vector<std::string>>("timeZones");
}

}  // namespace mirl
