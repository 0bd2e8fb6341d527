#include "core/model/TabGroup.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const TabGroup& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "name", value.name);
    putMember(out, "icon", value.icon);
    putMember(out, "color", value.color);
    putMember(out, "collapsed", value.collapsed);
    putOptional(out, "savedTabs", value.savedTabs);
    out.endObject();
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
