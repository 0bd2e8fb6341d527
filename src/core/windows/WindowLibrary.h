#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class Url;
class WindowContext;
class WindowSplit;
struct BookmarkDraft;

// The bookmarks and the history of one window: drafting and saving bookmarks, their folders,
// deleting visits, and the export file. Every change goes through the window's profile update
// and schedules a save. Composed by the window, which forwards to it; of the window it uses the
// context, the split and the few tab operations of its hooks. Main thread only.
class WindowLibrary {
public:
    // What the library asks of the window.
    struct Hooks {
        // Opens the bookmark editor on the draft.
        std::function<void(BookmarkDraft)> editBookmark;
        // Opens what was typed, as the address bar does, in a new tab or the selected one.
        std::function<void(const std::string& text, bool newTab)> openAddress;
        std::function<void()> dismissOmnibar;
        // A new tab of the profile at the address, not selected.
        std::function<std::shared_ptr<BrowserTab>(const Url& url, const Uuid& profileID)> openBackgroundTab;
    };

    // `split` is the window's, which shows a bookmark saved with its split.
    WindowLibrary(WindowContext& window, WindowSplit& split, Hooks hooks)
        : window_(window), split_(split), hooks_(std::move(hooks)) {}
    WindowLibrary(const WindowLibrary&) = delete;
    WindowLibrary& operator=(const WindowLibrary&) = delete;

    // Opens the bookmark editor on the tab's page (a draft with its existing bookmark's title
    // and folder), or on an empty draft in `folderID` without a tab. Does nothing for a page
    // that is no web page, a tab of another window or profile, or a folder the profile lacks.
    void bookmarkCurrentPage(BrowserTab* tab, const std::optional<Uuid>& folderID);
    // Writes the editor's fields into the selected profile: the bookmark of the same address
    // is updated in place, else one is added; then a save and the notice "favorited" (or
    // "split saved"). False, with nothing changed, when a field or the profile is refused.
    bool saveBookmark(const std::string& title, const std::string& address, const std::optional<Uuid>& folderID,
                      const Uuid& profileID, const std::optional<std::string>& splitAddress, double splitFraction);
    // Moves a bookmark of the selected profile into a folder it has, or to the top level.
    void moveBookmark(const Uuid& bookmarkID, const std::optional<Uuid>& folderID);
    // Names a new folder (no id) or renames one, in the selected profile.
    void saveBookmarkFolder(const std::optional<Uuid>& folderID, const std::string& name);
    // Deletes a folder of the selected profile; its bookmarks go to the top level.
    void deleteBookmarkFolder(const Uuid& folderID);
    // Removes a bookmark of the selected profile (or of `profileID`) at once, unless a data
    // operation runs on it (whose write of the favourites would bring it back or undo it).
    void removeFavorite(const Uuid& bookmarkID);
    void removeFavorite(const Uuid& bookmarkID, const Uuid& profileID);
    // Removes the visits from the profile's history, keeping the others in order.
    void deleteVisits(const std::set<Uuid>& visitIDs, const Uuid& profileID);
    // Whether an import or a clearing runs on the profile: destructive library actions wait.
    bool isProfileBusy(const Uuid& profileID) const;
    // Writes every bookmark and folder of the selected profile to `file`; a failure becomes the
    // window's error text.
    void exportBookmarks(const std::filesystem::path& file);

    // Opens a bookmark, with its split when it saved one; false when it cannot be opened.
    bool openFavorite(const Uuid& favoriteID, bool newTab);
    // Where the tab's page is among the selected profile's plain (not split) favourites.
    std::optional<std::size_t> favoriteIndex(const BrowserTab& tab) const;
    // Adds the selected tab's page to the favourites, or removes it.
    void toggleFavorite();
    // The tab, of this window, shows a plain favourite of its own profile.
    bool isFavorite(const BrowserTab& tab) const;
    void toggleFavorite(BrowserTab& tab);

private:
    WindowContext& window_;
    WindowSplit& split_;
    Hooks hooks_;
};

}  // namespace mirl
