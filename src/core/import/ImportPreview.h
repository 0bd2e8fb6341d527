#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonFwd.h"
#include "core/model/BookmarkFolder.h"
#include "core/model/Favorite.h"
#include "core/model/SavedTab.h"
#include "core/model/Visit.h"
#include "core/profiles/ProfileImportFailure.h"

namespace mirl {

// A cookie as an import carries it; its JSON form is one element of a "cookies.json" file.
struct CookieTransfer {
    std::string name;
    std::string value;
    // As the source stores it, a leading dot included.
    std::string domain;
    std::string path;
    bool secure = false;
    bool httpOnly = false;
    // Seconds since 1970; absent for a cookie that ends with the browsing session.
    std::optional<double> expires;

    bool operator==(const CookieTransfer&) const = default;
};

void toJson(JsonWriter& out, const CookieTransfer& value);
void fromJson(const JsonIn& in, CookieTransfer& out);

// What one import source would bring, before anything is written. A bookmark's folderID names
// a folder of the same preview.
struct ProfileImportPreview {
    std::string name;
    std::vector<Visit> history;
    std::vector<Favorite> bookmarks;
    std::vector<BookmarkFolder> folders;
    std::vector<CookieTransfer> cookies;
    std::vector<SavedTab> tabs;
    // One sentence per partial failure, in the order they happened.
    std::vector<std::string> warnings;
    // What the source holds past the import's limits, left out of `history`, `bookmarks` and
    // `cookies`.
    std::size_t historyLeftOut = 0;
    std::size_t bookmarksLeftOut = 0;
    std::size_t cookiesLeftOut = 0;

    // Whether there is anything to import; folders and warnings alone are nothing.
    bool holdsData() const {
        return !history.empty() || !bookmarks.empty() || !cookies.empty() || !tabs.empty();
    }

    bool operator==(const ProfileImportPreview&) const = default;
};

// The bounds every import keeps to.
inline constexpr std::size_t importHistoryLimit = 20000;
inline constexpr std::size_t importBookmarkLimit = 20000;
inline constexpr std::size_t importCookieLimit = 10000;
inline constexpr std::size_t importTabLimit = 500;
inline constexpr std::size_t importFolderLimit = 1000;
inline constexpr std::size_t importTitleLength = 500;
inline constexpr std::size_t importFolderNameLength = 80;

}  // namespace mirl
