/*
 * Writes and reads a bookmark folder as JSON through one shared field list, so the two directions
 * cannot drift apart.
 */
#include "core/model/BookmarkFolder.h"

#include "core/base/Json.h"

namespace mirl {

// The keys are the stored format; renaming one stops earlier data from being found under it.
constexpr auto bookmarkFolderFields = [](auto& field, auto& folder) {
    field("id", folder.id);
    field("name", folder.name);
    field("added", folder.added);
    field("contentsChanged", folder.contentsChanged);
};

void toJson(JsonWriter& out, const BookmarkFolder& value) { writeFields(out, value, bookmarkFolderFields); }
void fromJson(const JsonIn& in, BookmarkFolder& out) { readFields(in, out, bookmarkFolderFields); }

}  // namespace mirl
