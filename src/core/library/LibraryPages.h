#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/icons/MirlIcon.h"
#include "core/model/BrowserPage.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/Favorite.h"

namespace mirl {

// The texts and choices of the built-in library pages that are not a matter of layout.

// The pages a tab shows as a library page rather than as a web page.
bool isLibraryPage(BrowserPage page);
// The title and icon in the header of a library page: "history", "bookmarks", "downloads",
// "cookies", "about mirl".
std::string libraryPageTitle(BrowserPage page);
MirlIcon libraryPageIcon(BrowserPage page);

// The tiles of the about page's "inside mirl" grid: every page but the start page and the about
// page itself, in order; "ask" only while the AI features are not switched off.
std::vector<BrowserPage> aboutPageTiles(const BrowserPreferences& preferences);

// "1 bookmark", "0 bookmarks", "2 bookmarks".
std::string bookmarkCountText(std::size_t count);
// The bookmark's address as a row shows it; a split bookmark's two addresses joined by " + ".
std::string bookmarkDisplayAddress(const Favorite& favorite);

// The history page's empty list: what it says while its work runs or when nothing is listed.
struct HistoryStatus {
    enum class Kind { loading, searching, empty };
    Kind kind = Kind::empty;
    std::string title;
    std::string message;
};
HistoryStatus historyStatus(bool preparing, bool searching, bool hasQuery, bool privateProfile);

// The confirmation of a deletion of visits, whatever their number ("delete 1 visits?").
std::string visitDeletionTitle(std::size_t count);
std::string visitDeletionMessage(const std::string& profileName);
// The confirmation of a bookmark's deletion; without a bookmark, "this bookmark".
std::string bookmarkDeletionMessage(const std::string* bookmarkTitle, const std::string& profileName);

}  // namespace mirl
