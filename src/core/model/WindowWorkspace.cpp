/*
 * Converts a window's workspace to and from JSON through one field list, so a key changed there
 * changes for both directions and files with the old key no longer match.
 */
#include "core/model/WindowWorkspace.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto windowWorkspaceFields = [](auto& field, auto& workspace) {
    field("sidebarOrder", workspace.sidebarOrder);
    field("groups", workspace.groups);
    field("tabs", workspace.tabs);
    field("selectedTab", workspace.selectedTab);
};

void toJson(JsonWriter& out, const WindowWorkspace& value) { writeFields(out, value, windowWorkspaceFields); }
void fromJson(const JsonIn& in, WindowWorkspace& out) { readFields(in, out, windowWorkspaceFields); }

}  // namespace mirl
