/*
 * Writes a bookmark folder as a JSON object of its id and name, and reads the same two members
 * back.
 */
#include "core/library/BookmarkFolder.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const BookmarkFolder& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "name", value.name);
    out.endObject();
}

void fromJson(const JsonIn& in, BookmarkFolder& out) {
    out.id = in.get<Uuid>("id");
    out.name = in.get<std::string>("name");
}

}  // namespace mirl
