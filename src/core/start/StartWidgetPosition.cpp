#include "core/start/StartWidgetPosition.h"

namespace mirl {

Json toJson(const StartWidgetPosition& value) {
    Json o = Json::object();
    putMember(o, "column", value.column);
    putMember(o, "row", value.row);
    putMember(o, "priority", value.priority);
    return o;
}

void fromJson(const JsonIn& in, StartWidgetPosition& out) {
    out.column = in.get<std::int64_t>("column");
    out.row = in.get<std::int64_t>("row");
    out.priority = in.get<std::int64_t>("priority");
}

}  // namespace mirl
