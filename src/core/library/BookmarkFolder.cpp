#include "core/library/BookmarkFolder.h"

namespace mirl {

Json toJson(const BookmarkFolder& value) {
    Json o = Json::object();
    putMember(o, "id", value.id);
    putMember(o, "name", value.name);
    return o;
}

void fromJson(const JsonIn& in, BookmarkFolder& out) {
    out.id = in.get<Uuid>("id");
    out.name = in.get<std::string>("name");
}

}  // namespace mirl
