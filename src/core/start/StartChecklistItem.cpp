/*
 * Writes a checklist item as a JSON object and reads it back by the same three keys, so a key
 * renamed in one function must change in the other.
 */
#include "core/start/StartChecklistItem.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const StartChecklistItem& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "text", value.text);
    putMember(out, "complete", value.complete);
    out.endObject();
}

void fromJson(const JsonIn& in, StartChecklistItem& out) {
    out.id = in.get<Uuid>("id");
    out.text = in.get<std::string>("text");
    out.complete = in.get<bool>("complete");
}

}  // namespace mirl
