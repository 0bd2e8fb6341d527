#include "core/model/TabGroup.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto tabGroupFields = [](auto& field, auto& group) {
    field("id", group.id);
    field("name", group.name);
    field("icon", group.icon);
    field("color", group.color);
    field("collapsed", group.collapsed);
    field("savedTabs", group.savedTabs);
};

void toJson(JsonWriter& out, const TabGroup& value) { writeFields(out, value, tabGroupFields); }
void fromJson(const JsonIn& in, TabGroup& out) { readFields(in, out, tabGroupFields); }

}  // namespace mirl
