/*
 * Keeps two pieces of state for the bookmarks page, the shown folder and one deletion awaiting
 * confirmation, and passes edits on to the window's library. Bookmarks are not cached: the list,
 * the count and the folder label are read from the selected profile at each call. The changed
 * signal reports the two pieces of state, not edits to the bookmarks themselves. Deleting with
 * confirmation takes requestDeletion first, then deleteConfirmedBookmark or cancelDeletion.
 */
#include "core/library/window/FavoritesPageController.h"

#include "core/base/BackgroundQueue.h"
#include "core/import/ImportSource.h"
#include "core/library/BookmarkEdits.h"
#include "core/library/LibraryPages.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowLibrary.h"

namespace mirl {

FavoritesPageController::FavoritesPageController(WindowContext& window, WindowLibrary& library)
    : window_(window), library_(library) {
    // A folder id belongs to one profile, so a switch goes back to the top level. If the top level
    // was already shown, showFolder returns early and this controller emits nothing.
    connections_.push_back(window_.selectedProfileID.changed().connect([this] { showFolder(std::nullopt); }));
    connections_.push_back(window_.application.profiles.changed().connect([this] { keepFolderValid(); }));
}

FavoritesPageController::~FavoritesPageController() {
    // The slots capture this, and destroying a sigc::connection does not disconnect it. Without
    // this loop a later profile change would call into a destroyed controller.
    for (auto& connection : connections_) connection.disconnect();
}

void FavoritesPageController::keepFolderValid() {
    // The top level has no id and needs no check. A folder that is gone from the profile would
    // otherwise leave the page filtering by an id it no longer has.
    if (folderID_ && !hasBookmarkFolder(window_.selectedProfileRecord(), *folderID_)) showFolder(std::nullopt);
}

void FavoritesPageController::showFolder(const std::optional<Uuid>& folderID) {
    // Emitting only on a real change spares listeners a needless update when the same folder is
    // chosen again.
    if (folderID == folderID_) return;
    folderID_ = folderID;
    changed.emit();
}

std::vector<Favorite> FavoritesPageController::visibleFavorites() const {
    std::vector<Favorite> shown;
    for (const auto& favorite : window_.selectedProfileRecord().favorites)
        if (favorite.folderID == folderID_) shown.push_back(favorite);
    return shown;
}

std::string FavoritesPageController::countText() const { return bookmarkCountText(visibleFavorites().size()); }

bool FavoritesPageController::showsFileRow() const { return !window_.selectedProfileRecord().privateMode; }

FavoritesPageController::FolderLabel FavoritesPageController::folderLabel() const {
    if (!folderID_) return {"favorites", MirlIcon::favorite};
    auto name = bookmarkFolderName(window_.selectedProfileRecord(), *folderID_);
    return {name.value_or("favorites"), MirlIcon::folder};
}

void FavoritesPageController::deleteShownFolder() {
    if (!folderID_) return;
    library_.deleteBookmarkFolder(*folderID_);
    // Does nothing if the profile's change has already led keepFolderValid to show the top level.
    showFolder(std::nullopt);
}

void FavoritesPageController::addWebsite() { library_.bookmarkCurrentPage(nullptr, folderID_); }

void FavoritesPageController::open(const Uuid& bookmarkID) { library_.openFavorite(bookmarkID, true); }

void FavoritesPageController::removeFavorite(const Uuid& bookmarkID) { library_.removeFavorite(bookmarkID); }

void FavoritesPageController::moveBookmark(const Uuid& bookmarkID, const std::optional<Uuid>& folderID) {
    library_.moveBookmark(bookmarkID, folderID);
}

void FavoritesPageController::requestDeletion(const Favorite& bookmark) {
    // The bookmark, profile id and profile name are copied now, so switching profiles while the
    // question is open changes neither its text nor its target. A second request replaces the
    // first.
    pending_ = PendingDeletion{bookmark, window_.selectedProfileID.get(), window_.selectedProfileRecord().name};
    changed.emit();
}

void FavoritesPageController::deleteConfirmedBookmark() {
    if (!pending_) return;
    // The pending deletion is moved out and cleared before the library is called, so a listener
    // that runs during the removal finds nothing pending, and a second confirmation returns at the
    // test above.
    auto pending = std::move(*pending_);
    pending_.reset();
    // The recorded profile is passed along, unlike in removeFavorite, because the window may show
    // another one by now.
    library_.removeFavorite(pending.bookmark.id, pending.profileID);
    changed.emit();
}

void FavoritesPageController::cancelDeletion() {
    if (!pending_) return;
    pending_.reset();
    changed.emit();
}

std::string FavoritesPageController::deletionMessage() const {
    return bookmarkDeletionMessage(pending_ ? &pending_->bookmark.title : nullptr,
                                   pending_ ? pending_->profileName : std::string());
}

void FavoritesPageController::exportBookmarks(const std::filesystem::path& file) {
    library_.exportBookmarks(file);
}

void FavoritesPageController::importBookmarks(const std::filesystem::path& file,
                                              std::function<void(ProfileImportPreview)> review) {
    const Uuid profileID = window_.selectedProfileID.get();
    // The folder is copied while still on the main thread. It stays empty at the top level or when
    // the id matches no folder.
    std::optional<BookmarkFolder> target;
    if (folderID_)
        for (const auto& folder :
             window_.selectedProfileRecord().bookmarkFolders.value_or(std::vector<BookmarkFolder>{}))
            if (folder.id == *folderID_) target = folder;
    auto& environment = window_.application.environment();
    // The job captures values, a weak window handle and the queue's address, but not this, so the
    // page may close while the file is read. The lambdas are mutable so that they can move their
    // captures onward.
    environment.background.run([file, profileID, target, review = std::move(review),
                                weak = window_.weakHandle(), queue = &environment.mainQueue]() mutable {
        std::optional<std::vector<ProfileImportPreview>> read;
        std::string failure;
        try {
            read = readImportSource(file);
        } catch (const std::exception& e) {
            // The failure travels to the main thread as text, and an empty read is what marks it
            // there.
            failure = e.what();
        }
        queue->post([weak, profileID, target, read = std::move(read), failure = std::move(failure),
                     review = std::move(review)]() mutable {
            // The handle is resolved only here, back on the main queue; if the window is gone, the
            // result is dropped.
            auto* window = WindowContext::of(weak);
            if (!window) return;
            // This comes before the profile test, so a file that could not be read is reported
            // even after a profile switch.
            if (!read) {
                window->error = failure;
                return;
            }
            // A window that switched profiles meanwhile drops the import without a word.
            if (window->selectedProfileID.get() != profileID) return;
            try {
                // Both building the preview and the review callback run inside the try, so a
                // ProfileImport::Failure from either ends up in the window's error text.
                review(bookmarkImportPreview(std::move(*read), target));
            } catch (const ProfileImport::Failure& refused) {
                window->error = std::string(refused.what());
            }
        });
    });
}

}  // namespace mirl
