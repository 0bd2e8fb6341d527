#include "core/model/SavedWindow.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const SavedWindow& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "selectedProfile", value.selectedProfile);
    putMember(out, "workspaces", value.workspaces);
    putOptional(out, "frame", value.frame);
    putMember(out, "sidebarVisible", value.sidebarVisible);
    out.endObject();
}

void fromJson(const JsonIn& in, SavedWindow& out) {
    out.id = in.get<Uuid>("id");
    out.selectedProfile = in.get<Uuid>("selectedProfile");
    out.workspaces = in.get<std::map<Uuid, WindowWorkspace>>("workspaces");
    out.frame = in.getOptional<std::string>("frame");
    out.sidebarVisible = in.get<bool>("sidebarVisible");
}

}  // namespace mirl
