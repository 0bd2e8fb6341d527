#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"
#include "core/model/BookmarkFolder.h"
#include "core/model/Favorite.h"
#include "core/model/Profile.h"

namespace mirl {

// The bookmarks export file ("mirl-favorites.json"): every bookmark of a profile, in every
// folder, and its folders. All three keys are always written.
struct BookmarkArchive {
    static constexpr int currentVersion = 1;
    static constexpr const char* proposedFileName = "mirl-favorites.json";

    int version = currentVersion;
    std::vector<Favorite> bookmarks;
    std::vector<BookmarkFolder> folders;

    // The export of a profile: its bookmarks in stored order and its folders (none: empty).
    static BookmarkArchive of(const Profile& profile);

    bool operator==(const BookmarkArchive&) const = default;
};

void toJson(JsonWriter& out, const BookmarkArchive& value);
void fromJson(const JsonIn& in, BookmarkArchive& out);

// The file's compact JSON text.
std::string encodeBookmarkArchive(const BookmarkArchive& archive);
// Reads an export file; throws JsonError (with what is wrong) for text that is not one.
BookmarkArchive decodeBookmarkArchive(std::string_view text);

}  // namespace mirl
