/*
 * Turns pages, counts and a few flags into the words, icons and tile order that the library pages
 * show. The functions keep no state and build their results from their arguments and the helpers
 * they call, so they can be called in any order. The history and bookmarks page controllers take
 * their status, count and deletion texts from here.
 */
#include "core/library/LibraryPages.h"

#include "core/addresses/AddressRules.h"
#include "core/base/UrlValue.h"

namespace mirl {

bool isLibraryPage(BrowserPage page) {
    return page == BrowserPage::history || page == BrowserPage::favorites || page == BrowserPage::downloads ||
           page == BrowserPage::cookies || page == BrowserPage::about;
}

std::string libraryPageTitle(BrowserPage page) {
    // The about page has its own header title here; the other pages use the shared title().
    if (page == BrowserPage::about) return "about mirl";
    return title(page);
}

MirlIcon libraryPageIcon(BrowserPage page) { return pageIcon(page); }

std::vector<BrowserPage> aboutPageTiles(const BrowserPreferences& preferences) {
    std::vector<BrowserPage> tiles;
    // The tiles keep the order of allBrowserPages(), since pages are skipped but not sorted.
    for (auto page : allBrowserPages()) {
        if (page == BrowserPage::web || page == BrowserPage::about) continue;
        if (page == BrowserPage::ask && preferences.aiFeaturesEnabled == false) continue;
        tiles.push_back(page);
    }
    return tiles;
}

std::string bookmarkCountText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " bookmark" : " bookmarks");
}

std::string bookmarkDisplayAddress(const Favorite& favorite) {
    // Each half of a split is parsed and shortened by itself, and the separator appears only when
    // there is a second half.
    std::string text = displayAddress(Url::parse(favorite.address));
    if (favorite.split) text += " + " + displayAddress(Url::parse(favorite.split->address));
    return text;
}

HistoryStatus historyStatus(bool preparing, bool searching, bool hasQuery, bool privateProfile) {
    // The first true flag wins, so the order matters. With preparing and searching both set the
    // list says "loading history…", and a query without matches in a private profile says "no
    // matching visits", not that private sessions keep no history.
    if (preparing) return {HistoryStatus::Kind::loading, "loading history…", ""};
    if (searching) return {HistoryStatus::Kind::searching, "searching history…", ""};
    if (hasQuery) return {HistoryStatus::Kind::empty, "no matching visits", "try another title or address."};
    if (privateProfile)
        return {HistoryStatus::Kind::empty, "nothing here yet", "private sessions don’t save browsing history."};
    return {HistoryStatus::Kind::empty, "nothing here yet", "pages you visit in this profile will appear here."};
}

std::string visitDeletionTitle(std::size_t count) { return "delete " + std::to_string(count) + " visits?"; }

std::string visitDeletionMessage(const std::string& profileName) {
    return "This removes the selected visits from " + profileName + ". It cannot be undone.";
}

std::string bookmarkDeletionMessage(const std::string* bookmarkTitle, const std::string& profileName) {
    return "This removes " + (bookmarkTitle ? *bookmarkTitle : std::string("this bookmark")) + " from " + profileName +
           ". It cannot be undone.";
}

}  // namespace mirl
