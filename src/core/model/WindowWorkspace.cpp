#include "core/model/WindowWorkspace.h"

namespace mirl {

Json toJson(const WindowWorkspace& value) {
    Json o = Json::object();
    putOptional(o, "sidebarOrder", value.sidebarOrder);
    putOptional(o, "groups", value.groups);
    putMember(o, "tabs", value.tabs);
    putOptional(o, "selectedTab", value.selectedTab);
    return o;
}

void fromJson(const JsonIn& in, WindowWorkspace& out) {
    out.sidebarOrder = in.getOptional<std::vector<Uuid>>("sidebarOrder");
    out.groups = in.getOptional<std::vector<TabGroup>>("groups");
    out.tabs = in.get<std::vector<SavedTab>>("tabs");
    out.selectedTab = in.getOptional<Uuid>("selectedTab");
}

}  // namespace mirl
