#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/base/Date.h"
#include "core/base/JsonValue.h"
#include "core/model/Profile.h"

namespace mirl {

// The bookmark calls of an extension over its profile's bookmarks, as a tree: the root "0" holds
// one folder, "1", the profile's top level ("favorites"), which holds the profile's folders (in
// their order) and then its top-level bookmarks; a folder holds bookmarks only. Neither "0" nor
// "1" can be changed. Every other node's id is its bookmark's or folder's UUID text, which the
// profile keeps.

inline constexpr const char* bookmarkRootID = "0";
inline constexpr const char* bookmarkTopLevelID = "1";

// Whether the call only reads the bookmarks, and its answer; `args` are the call's arguments.
// Both throw ExtensionCallError with the documented text for a call they refuse.
bool isBookmarkQuery(const std::string& api);
JsonValue answerBookmarkQuery(const Profile& profile, const std::string& api, const JsonValue& args);

// Performs "bookmarks.create", "bookmarks.move", "bookmarks.update", "bookmarks.remove" or
// "bookmarks.removeTree" (or a query) and answers it. A change keeps the rules of the library's
// own edits: addresses normalised (web addresses only), titles cleaned, folder names trimmed and
// never empty, folders one level deep, one bookmark per address. What changed is told where the
// profile changes (see bookmarkChangeEvents), the same for the extension's changes as the user's.
JsonValue performBookmarkCall(Profile& profile, const std::string& api, const JsonValue& args, Date now);

// The profile's bookmarks at one moment, to tell what a change of the profile did to them.
struct BookmarkTreeState {
    std::vector<Favorite> favorites;
    std::vector<BookmarkFolder> folders;

    bool operator==(const BookmarkTreeState&) const = default;
};
BookmarkTreeState bookmarkTreeState(const Profile& profile);

// Dates the bookmarks and folders the profile holds now that it didn't before, and the folders
// whose bookmarks changed, at `now`.
void dateBookmarkChanges(Profile& profile, const BookmarkTreeState& before, Date now);

// The events ("bookmarks.onCreated", "onRemoved", "onChanged", "onMoved"), each with its
// arguments, that tell the profile's extensions how the bookmarks went from `before` to `after`.
// A removed folder is one removal, its bookmarks in its node; a node whose order among its
// siblings changed, or that went to another folder, moved.
std::vector<std::pair<std::string, JsonValue>> bookmarkChangeEvents(const BookmarkTreeState& before,
                                                                    const BookmarkTreeState& after);

}  // namespace mirl
