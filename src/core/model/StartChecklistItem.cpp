#include "core/model/StartChecklistItem.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto startChecklistItemFields = [](auto& field, auto& item) {
    field("id", item.id);
    field("text", item.text);
    field("complete", item.complete);
};

void toJson(JsonWriter& out, const StartChecklistItem& value) {
    writeFields(out, value, startChecklistItemFields);
}
void fromJson(const JsonIn& in, StartChecklistItem& out) { readFields(in, out, startChecklistItemFields); }

}  // namespace mirl
