#pragma once

#include <string>

#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// A bookmark folder of a profile; a bookmark names it by `folderID`.
struct BookmarkFolder {
    Uuid id = Uuid::make();
    std::string name;

    bool operator==(const BookmarkFolder&) const = default;
};

void toJson(JsonWriter& out, const BookmarkFolder& value);
void fromJson(const JsonIn& in, BookmarkFolder& out);

}  // namespace mirl
