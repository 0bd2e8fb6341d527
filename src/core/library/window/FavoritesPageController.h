#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/icons/MirlIcon.h"
#include "core/import/ImportPreview.h"
#include "core/model/Favorite.h"

namespace mirl {

class WindowContext;
class WindowLibrary;

// What the bookmarks page does: which folder it shows (kept valid when the window's profile or
// its folders change), its bookmarks there, the deletion waiting for its confirmation, and the
// folder bar's label. It reads the window's selected profile and changes the bookmarks through
// the window's library. The page's view lays out and forwards. Main thread only.
class FavoritesPageController {
public:
    struct PendingDeletion {
        Favorite bookmark;
        Uuid profileID;
        std::string profileName;
    };

    // What the folder bar's pull-down shows.
    struct FolderLabel {
        std::string title;
        MirlIcon icon = MirlIcon::favorite;
        bool operator==(const FolderLabel&) const = default;
    };

    FavoritesPageController(WindowContext& window, WindowLibrary& library);
    ~FavoritesPageController();
    FavoritesPageController(const FavoritesPageController&) = delete;
    FavoritesPageController& operator=(const FavoritesPageController&) = delete;

    // Fires after the shown folder or the pending deletion changed.
    sigc::signal<void()> changed;

    WindowLibrary& library() const { return library_; }
    const std::optional<Uuid>& folderID() const { return folderID_; }
    void showFolder(const std::optional<Uuid>& folderID);
    // The selected profile's bookmarks in the shown folder, in their stored order.
    std::vector<Favorite> visibleFavorites() const;
    std::string countText() const;
    // Import and export are offered for a regular profile only.
    bool showsFileRow() const;

    // "favorites" with the star, else the shown folder's name with the folder symbol (the
    // folder symbol also when the id names no folder any more).
    FolderLabel folderLabel() const;
    // Deletes the shown folder (its bookmarks go to the top level) and shows the top level.
    void deleteShownFolder();

    void addWebsite();
    void open(const Uuid& bookmarkID);
    void removeFavorite(const Uuid& bookmarkID);
    void moveBookmark(const Uuid& bookmarkID, const std::optional<Uuid>& folderID);
    void requestDeletion(const Favorite& bookmark);
    void deleteConfirmedBookmark();
    void cancelDeletion();
    const std::optional<PendingDeletion>& pendingDeletion() const { return pending_; }
    std::string deletionMessage() const;
    void exportBookmarks(const std::filesystem::path& file);
    // Reads a bookmarks export off the main thread; `review` gets what the import sheet shows,
    // into the folder shown now, while the window still shows the same profile. A failure goes
    // to the window's error text.
    void importBookmarks(const std::filesystem::path& file, std::function<void(ProfileImportPreview)> review);

private:
    void keepFolderValid();

    WindowContext& window_;
    WindowLibrary& library_;
    std::optional<Uuid> folderID_;
    std::optional<PendingDeletion> pending_;
    std::vector<sigc::connection> connections_;
};

}  // namespace mirl
