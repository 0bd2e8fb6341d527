#include "core/windows/WindowLibrary.h"

#include "core/base/AtomicFile.h"
#include "core/library/BookmarkArchive.h"
#include "core/library/BookmarkEdits.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

constexpr std::chrono::seconds bookmarkNoticeTime{2};

}  // namespace

void WindowLibrary::bookmarkCurrentPage(BrowserTab* tab, const std::optional<Uuid>& folderID) {
    const Profile& profile = window_.selectedProfileRecord();
    if (folderID && !hasBookmarkFolder(profile, *folderID)) return;
    if (!tab) {
        window_.bookmarkDraft = emptyBookmarkDraft(profile.id, folderID);
        return;
    }
    if (BrowserWindowState::owner(*tab) != &window_ || tab->isDisposed.get() || tab->profileID != profile.id) return;
    if (auto draft = pageBookmarkDraft(profile, tab->url.get(), tab->displayTitle(), folderID))
        window_.bookmarkDraft = *draft;
}

bool WindowLibrary::saveBookmark(const std::string& title, const std::string& address,
                                 const std::optional<Uuid>& folderID, const Uuid& profileID,
                                 const std::optional<std::string>& splitAddress, double splitFraction) {
    if (profileID != window_.selectedProfileID.get() || !window_.application.profile(profileID)) return false;
    auto bookmark = bookmarkToSave(window_.selectedProfileRecord(), {title, address, folderID, splitAddress, splitFraction});
    if (!bookmark) return false;
    window_.updateProfile(profileID, [&](Profile& profile) { updateOrAppendBookmark(profile, *bookmark); });
    window_.scheduleSave();
    window_.feedback.post(BrowserNotice::Kind::favorite, "favoriteFilled", bookmark->split ? "split saved" : "favorited",
                          bookmarkNoticeTime);
    return true;
}

void WindowLibrary::moveBookmark(const Uuid& bookmarkID, const std::optional<Uuid>& folderID) {
    if (folderID && !hasBookmarkFolder(window_.selectedProfileRecord(), *folderID)) return;
    window_.updateProfile(window_.selectedProfileID.get(),
                          [&](Profile& profile) { mirl::moveBookmark(profile, bookmarkID, folderID); });
    window_.scheduleSave();
}

void WindowLibrary::saveBookmarkFolder(const std::optional<Uuid>& folderID, const std::string& name) {
    window_.updateProfile(window_.selectedProfileID.get(),
                          [&](Profile& profile) { mirl::saveBookmarkFolder(profile, folderID, name); });
    window_.scheduleSave();
}

void WindowLibrary::deleteBookmarkFolder(const Uuid& folderID) {
    window_.updateProfile(window_.selectedProfileID.get(),
                          [&](Profile& profile) { mirl::deleteBookmarkFolder(profile, folderID); });
    window_.scheduleSave();
}

void WindowLibrary::removeFavorite(const Uuid& bookmarkID) { removeFavorite(bookmarkID, window_.selectedProfileID.get()); }

void WindowLibrary::removeFavorite(const Uuid& bookmarkID, const Uuid& profileID) {
    if (isProfileBusy(profileID)) return;
    window_.updateProfile(profileID, [&](Profile& profile) { mirl::removeFavorite(profile, bookmarkID); });
    window_.scheduleSave();
}

void WindowLibrary::deleteVisits(const std::set<Uuid>& visitIDs, const Uuid& profileID) {
    window_.updateProfile(profileID, [&](Profile& profile) {
        std::erase_if(profile.history, [&](const Visit& visit) { return visitIDs.count(visit.id) > 0; });
    });
    window_.scheduleSave();
}

bool WindowLibrary::isProfileBusy(const Uuid& profileID) const {
    return window_.application.busyProfileIDs->count(profileID) > 0;
}

void WindowLibrary::exportBookmarks(const std::filesystem::path& file) {
    try {
        writeFileAtomically(file, encodeBookmarkArchive(BookmarkArchive::of(window_.selectedProfileRecord())), 0600);
    } catch (const std::exception& failure) {
        window_.error = std::string(failure.what());
    }
}

}  // namespace mirl
