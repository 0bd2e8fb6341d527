#include "core/model/SavedWindow.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto savedWindowFields = [](auto& field, auto& window) {
    field("id", window.id);
    field("selectedProfile", window.selectedProfile);
    field("workspaces", window.workspaces);
    field("frame", window.frame);
    field("sidebarVisible", window.sidebarVisible);
};

void toJson(JsonWriter& out, const SavedWindow& value) { writeFields(out, value, savedWindowFields); }
void fromJson(const JsonIn& in, SavedWindow& out) { readFields(in, out, savedWindowFields); }

}  // namespace mirl
