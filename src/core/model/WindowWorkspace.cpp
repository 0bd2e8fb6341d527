#include "core/model/WindowWorkspace.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const WindowWorkspace& value) {
    out.beginObject();
    putOptional(out, "sidebarOrder", value.sidebarOrder);
    putOptional(out, "groups", value.groups);
    putMember(out, "tabs", value.tabs);
    putOptional(out, "selectedTab", value.selectedTab);
    out.endObject();
}

void fromJson(const JsonIn& in, WindowWorkspace& out) {
    out.sidebarOrder = in.getOptional<std::vector<Uuid>>("sidebarOrder");
    out.groups = in.getOptional<std::vector<TabGroup>>("groups");
    out.tabs = in.get<std::vector<SavedTab>>("tabs");
    out.selectedTab = in.getOptional<Uuid>("selectedTab");
}

}  // namespace mirl
