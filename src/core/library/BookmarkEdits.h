#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"
#include "core/library/BookmarkDraft.h"
#include "core/model/Profile.h"

namespace mirl {

class Url;

// The bookmark edits of a profile: plain changes of a `Profile` value that a window applies
// through its one write path, and the checks that come before them. Ids are taken by value, so
// one read from the profile itself stays valid while the profile changes.

inline constexpr std::size_t bookmarkFolderNameLimit = 80;
inline constexpr std::size_t bookmarkTitleLimit = 200;
inline constexpr double bookmarkSplitMinimum = 0.05;
inline constexpr double bookmarkSplitMaximum = 0.95;

bool hasBookmarkFolder(const Profile& profile, const Uuid& folderID);
// The folder's name, or none when the profile has no folder with that id.
std::optional<std::string> bookmarkFolderName(const Profile& profile, const Uuid& folderID);

// Without an id: appends a new folder (making the list when the profile has none). With one:
// renames the first folder with that id; an unknown id changes nothing. The name (already
// trimmed by the caller) keeps its first 80 characters.
void saveBookmarkFolder(Profile& profile, const std::optional<Uuid>& folderID, std::string_view name);
// Removes the folder; its bookmarks go to the top level and keep their place. No bookmark is
// deleted.
void deleteBookmarkFolder(Profile& profile, Uuid folderID);
// Puts the first bookmark with that id into the folder, or at the top level for none. The
// caller checks that the folder exists.
void moveBookmark(Profile& profile, Uuid bookmarkID, std::optional<Uuid> folderID);
// Removes every bookmark with that id; the others keep their order.
void removeFavorite(Profile& profile, Uuid bookmarkID);

// A title as a bookmark keeps it: its non-empty lines joined by single spaces, trimmed, cut to
// its first 200 characters.
std::string cleanedBookmarkTitle(std::string_view title);

// What the bookmark editor hands in to be saved.
struct BookmarkFields {
    std::string title;
    std::string address;
    std::optional<Uuid> folderID;
    // The right page of a split bookmark; none for a page bookmark.
    std::optional<std::string> splitAddress;
    double splitFraction = 0.5;
};

// The bookmark that saving the fields into the profile writes (its id not yet decided), or
// none when they are refused: a folder the profile lacks, an address (or right address) that
// does not normalise, a fraction that is not finite. The addresses are normalised, the
// fraction clamped to 0.05...0.95, the title cleaned (the host when that leaves it empty).
std::optional<Favorite> bookmarkToSave(const Profile& profile, const BookmarkFields& fields);

// Updates in place the first bookmark with the same normalised address and the same kind
// (both plain, or both splits with the same normalised right address), keeping its id and
// place; otherwise appends `bookmark` as it is. Answers the id of the bookmark written.
Uuid updateOrAppendBookmark(Profile& profile, const Favorite& bookmark);

// The first plain bookmark of the list whose address normalises to the same address as the
// page; none when the page's address does not normalise.
std::optional<std::size_t> pageBookmarkIndex(const std::vector<Favorite>& favorites, const Url& page);

// A new draft for the page of a tab of the profile: none unless the page is an http or https
// address (scheme as written) without a user or password. An existing bookmark of the page
// gives the title and, when it has one, the folder; otherwise the tab's title and `folderID`.
std::optional<BookmarkDraft> pageBookmarkDraft(const Profile& profile, const std::optional<Url>& page,
                                               const std::string& displayTitle,
                                               const std::optional<Uuid>& folderID);

// The draft that starts a bookmark from nothing, in a folder or at the top level.
BookmarkDraft emptyBookmarkDraft(const Uuid& profileID, const std::optional<Uuid>& folderID);

// A bookmark's or a row's title as the library lists show it: without a leading "https://" or
// "http://" in any letter case.
std::string titleWithoutScheme(const std::string& title);

}  // namespace mirl
