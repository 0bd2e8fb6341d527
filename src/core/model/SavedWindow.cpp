#include "core/model/SavedWindow.h"

namespace mirl {

Json toJson(const SavedWindow& value) {
    Json o = Json::object();
    putMember(o, "id", value.id);
    putMember(o, "selectedProfile", value.selectedProfile);
    putMember(o, "workspaces", value.workspaces);
    putOptional(o, "frame", value.frame);
    putMember(o, "sidebarVisible", value.sidebarVisible);
    return o;
}

void fromJson(const JsonIn& in, SavedWindow& out) {
    out.id = in.get<Uuid>("id");
    out.selectedProfile = in.get<Uuid>("selectedProfile");
    out.workspaces = in.get<std::map<Uuid, WindowWorkspace>>("workspaces");
    out.frame = in.getOptional<std::string>("frame");
    out.sidebarVisible = in.get<bool>("sidebarVisible");
}

}  // namespace mirl
