#include "core/library/BookmarkArchive.h"

#include "core/base/Json.h"

namespace mirl {

BookmarkArchive BookmarkArchive::of(const Profile& profile) {
    BookmarkArchive archive;
    archive.bookmarks = profile.favorites;
    if (profile.bookmarkFolders) archive.folders = *profile.bookmarkFolders;
    // An export carries the bookmarks themselves, not when this profile came to hold them.
    for (auto& bookmark : archive.bookmarks) bookmark.added.reset();
    for (auto& folder : archive.folders) folder.added = folder.contentsChanged = std::nullopt;
    return archive;
}

void toJson(JsonWriter& out, const BookmarkArchive& value) {
    out.beginObject();
    putMember(out, "version", value.version);
    putMember(out, "bookmarks", value.bookmarks);
    putMember(out, "folders", value.folders);
    out.endObject();
}

void fromJson(const JsonIn& in, BookmarkArchive& out) {
    out.version = in.get<int>("version");
    out.bookmarks = in.get<std::vector<Favorite>>("bookmarks");
    out.folders = in.get<std::vector<BookmarkFolder>>("folders");
}

std::string encodeBookmarkArchive(const BookmarkArchive& archive) { return encodeDocument(archive); }

BookmarkArchive decodeBookmarkArchive(std::string_view text) { return decodeDocument<BookmarkArchive>(text); }

}  // namespace mirl
