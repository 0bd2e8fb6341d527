#pragma once

#include <optional>
#include <string>

#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// A bookmark folder of a profile; a bookmark names it by `folderID`.
struct BookmarkFolder {
    Uuid id = Uuid::make();
    std::string name;
    // When the profile first held it, and when its bookmarks last changed; none for a folder
    // older than the record of it.
    std::optional<Date> added;
    std::optional<Date> contentsChanged;

    bool operator==(const BookmarkFolder&) const = default;
};

void toJson(JsonWriter& out, const BookmarkFolder& value);
void fromJson(const JsonIn& in, BookmarkFolder& out);

}  // namespace mirl
