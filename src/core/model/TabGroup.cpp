#include "core/model/TabGroup.h"

namespace mirl {

Json toJson(const TabGroup& value) {
    Json o = Json::object();
    putMember(o, "id", value.id);
    putMember(o, "name", value.name);
    putMember(o, "icon", value.icon);
    putMember(o, "color", value.color);
    putMember(o, "collapsed", value.collapsed);
    putOptional(o, "savedTabs", value.savedTabs);
    return o;
}

void fromJson(const JsonIn& in, TabGroup& out) {
    out.id = in.get<Uuid>("id");
    out.name = in.get<std::string>("name");
    out.icon = in.get<std::string>("icon");
    out.color = in.get<std::int64_t>("color");
    out.collapsed = in.get<bool>("collapsed");
    out.savedTabs = in.getOptional<std::vector<SavedTab>>("savedTabs");
}

}  // namespace mirl
