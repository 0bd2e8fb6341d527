#include "core/start/StartChecklistItem.h"

namespace mirl {

Json toJson(const StartChecklistItem& value) {
    Json o = Json::object();
    putMember(o, "id", value.id);
    putMember(o, "text", value.text);
    putMember(o, "complete", value.complete);
    return o;
}

void fromJson(const JsonIn& in, StartChecklistItem& out) {
    out.id = in.get<Uuid>("id");
    out.text = in.get<std::string>("text");
    out.complete = in.get<bool>("complete");
}

}  // namespace mirl
