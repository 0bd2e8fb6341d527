/*
 * Carries out the bookmark and history commands of one window on the profile it shows, or on the
 * profile a caller names. A command checks its input against the profile's record, then passes a
 * change to the context's updateProfile, which is the only way data is written here. The editing
 * rules themselves live in free functions such as updateOrAppendBookmark. Editor, omnibar and new
 * tabs are reached through the hooks, and a bookmark with two pages through the window's split.
 * Adding or removing a favourite by toggle also posts a notice.
 */
#include "core/windows/WindowLibrary.h"

#include <algorithm>

#include "core/base/AtomicFile.h"
#include "core/library/BookmarkArchive.h"
#include "core/library/BookmarkEdits.h"
#include "core/library/BookmarkURL.h"
#include "core/model/Favorite.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/NavigationPolicy.h"
#include "core/web/SplitLayout.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowSplit.h"

namespace mirl {

namespace {

// The bookmark of the address that is not a split, among a profile's favourites.
std::optional<std::size_t> plainFavoriteIndex(const std::vector<Favorite>& favorites,
                                              const std::string& address) {
    // The first match wins. With a split of address A, a plain B and a plain A, looking for A
    // gives 2, because the split is passed over even though its address matches.
    for (std::size_t i = 0; i < favorites.size(); ++i)
        if (!favorites[i].split && favorites[i].address == address) return i;
    return std::nullopt;
}

constexpr std::chrono::seconds bookmarkNoticeTime{2};

}  // namespace

void WindowLibrary::bookmarkCurrentPage(BrowserTab* tab, const std::optional<Uuid>& folderID) {
    const Profile& profile = window_.selectedProfileRecord();
    if (folderID && !hasBookmarkFolder(profile, *folderID)) return;
    if (!tab) {
        // Without a tab the draft carries only the profile and the folder, which was checked
        // above.
        hooks_.editBookmark(emptyBookmarkDraft(profile.id, folderID));
        return;
    }
    if (!window_.showsTab(*tab) || tab->isDisposed.get() || tab->profileID != profile.id) return;
    if (auto draft = pageBookmarkDraft(profile, tab->url.get(), tab->displayTitle(), folderID))
        hooks_.editBookmark(*draft);
}

bool WindowLibrary::saveBookmark(const std::string& title, const std::string& address,
                                 const std::optional<Uuid>& folderID, const Uuid& profileID,
                                 const std::optional<std::string>& splitAddress, double splitFraction) {
    // The editor may have been opened before a profile switch, so its profile must still be the
    // selected one. It must also exist: the record lookup below falls back to the first profile
    // for an unknown id and would check the fields against the wrong one.
    if (profileID != window_.selectedProfileID.get() || !window_.application.profile(profileID)) return false;
    auto bookmark = bookmarkToSave(window_.selectedProfileRecord(), {title, address, folderID, splitAddress, splitFraction});
    // The bookmark is built in full before the write, so a refused field leaves the profile
    // untouched.
    if (!bookmark) return false;
    window_.updateProfile(profileID, [&](Profile& profile) { updateOrAppendBookmark(profile, *bookmark); });
    window_.feedback.post(BrowserNotice::Kind::favorite, "favoriteFilled", bookmark->split ? "split saved" : "favorited",
                          bookmarkNoticeTime);
    return true;
}

void WindowLibrary::moveBookmark(const Uuid& bookmarkID, const std::optional<Uuid>& folderID) {
    if (folderID && !hasBookmarkFolder(window_.selectedProfileRecord(), *folderID)) return;
    // The `mirl::` is needed: inside the member function the bare name would find the member
    // itself and not the free function. The same goes for the folder and removal methods below.
    window_.updateProfile(window_.selectedProfileID.get(),
                          [&](Profile& profile) { mirl::moveBookmark(profile, bookmarkID, folderID); });
}

void WindowLibrary::saveBookmarkFolder(const std::optional<Uuid>& folderID, const std::string& name) {
    window_.updateProfile(window_.selectedProfileID.get(),
                          [&](Profile& profile) { mirl::saveBookmarkFolder(profile, folderID, name); });
}

void WindowLibrary::deleteBookmarkFolder(const Uuid& folderID) {
    window_.updateProfile(window_.selectedProfileID.get(),
                          [&](Profile& profile) { mirl::deleteBookmarkFolder(profile, folderID); });
}

void WindowLibrary::removeFavorite(const Uuid& bookmarkID) { removeFavorite(bookmarkID, window_.selectedProfileID.get()); }

void WindowLibrary::removeFavorite(const Uuid& bookmarkID, const Uuid& profileID) {
    if (isProfileBusy(profileID)) return;
    window_.updateProfile(profileID, [&](Profile& profile) { mirl::removeFavorite(profile, bookmarkID); });
}

void WindowLibrary::deleteVisits(const std::set<Uuid>& visitIDs, const Uuid& profileID) {
    window_.updateProfile(profileID, [&](Profile& profile) {
        // Ids that are not in this profile's history are ignored, and an empty set removes
        // nothing.
        profile.history.eraseIf([&](const Visit& visit) { return visitIDs.count(visit.id) > 0; });
    });
}

bool WindowLibrary::isProfileBusy(const Uuid& profileID) const {
    return window_.application.busyProfileIDs->count(profileID) > 0;
}

void WindowLibrary::exportBookmarks(const std::filesystem::path& file) {
    try {
        // Mode 0600 lets only the file's owner read and write it. Encoding happens inside the try
        // as well, so its exceptions also end up as the window's error.
        writeFileAtomically(file, encodeBookmarkArchive(BookmarkArchive::of(window_.selectedProfileRecord())), 0600);
    } catch (const std::exception& failure) {
        window_.error = std::string(failure.what());
    }
}

bool WindowLibrary::isFavorite(const BrowserTab& tab) const {
    if (!window_.showsTab(tab) || tab.isDisposed.get() || !tab.url.get()) return false;
    // Looks in the tab's own profile, whereas favoriteIndex() looks in the selected one.
    return plainFavoriteIndex(window_.profileRecord(tab.profileID).favorites, tab.url.get()->absoluteString())
        .has_value();
}

void WindowLibrary::toggleFavorite(BrowserTab& tab) {
    if (!window_.showsTab(tab) || tab.isDisposed.get()) return;
    const auto& url = tab.url.get();
    // The profile keeps no bookmark that names a user or a password.
    if (!url || !isWebAddress(*url) || url->hasUserInfo()) return;
    const std::string address = url->absoluteString();
    // Read before the write, because afterwards isFavorite() would give the opposite answer and
    // the wrong notice would be posted.
    const bool wasFavorite = isFavorite(tab);
    const std::string title = tab.displayTitle();
    window_.updateProfile(tab.profileID, [&](Profile& p) {
        // The index is looked up in the profile being changed, so it fits the list it erases from.
        if (auto index = plainFavoriteIndex(p.favorites, address)) {
            p.favorites.erase(p.favorites.begin() + static_cast<std::ptrdiff_t>(*index));
            return;
        }
        Favorite favorite;
        favorite.title = title;
        favorite.address = address;
        p.favorites.push_back(std::move(favorite));
    });
    window_.scheduleSave();
    // The change is kept for a profile the window isn't showing, but no notice is posted for it.
    if (tab.profileID != window_.selectedProfileID.get()) return;
    if (wasFavorite)
        window_.feedback.post(BrowserNotice::Kind::favorite, "favorite", "unfavorited");
    else
        window_.feedback.post(BrowserNotice::Kind::favorite, "favoriteFilled", "favorited");
}

bool WindowLibrary::openFavorite(const Uuid& favoriteID, bool newTab) {
    // This refers to the application's record in place. The split path therefore reads both
    // addresses and the fraction before it runs a hook, as a change to the list would leave
    // `favorite` dangling.
    const auto& favorites = window_.selectedProfileRecord().favorites;
    auto favorite =
        std::find_if(favorites.begin(), favorites.end(), [&](const auto& f) { return f.id == favoriteID; });
    if (favorite == favorites.end()) return false;
    auto leftURL = normalizedBookmarkURL(favorite->address);
    if (!leftURL) return false;
    if (!favorite->split) {
        hooks_.openAddress(leftURL->absoluteString(), newTab);
        return true;
    }
    auto rightURL = normalizedBookmarkURL(favorite->split->address);
    if (!rightURL) return false;
    auto fraction = SplitLayout::restoredFraction(favorite->split->fraction);
    if (!fraction) return false;
    // Reached only when both addresses and the fraction are usable, so a bookmark that is refused
    // leaves the omnibar open and makes no tabs.
    hooks_.dismissOmnibar();
    auto profileID = window_.selectedProfileID.get();
    auto left = hooks_.openBackgroundTab(*leftURL, profileID);
    auto right = hooks_.openBackgroundTab(*rightURL, profileID);
    if (left && right) split_.show(*left, *right);
    // The fraction is applied only if the split now showing has the new left tab on its left.
    // Otherwise it would resize a split that doesn't belong to this bookmark.
    if (split_.browserSplit.get() && left && split_.browserSplit.get()->left == left->id)
        split_.setFraction(*fraction);
    window_.scheduleSave();
    return true;
}

std::optional<std::size_t> WindowLibrary::favoriteIndex(const BrowserTab& tab) const {
    if (!tab.url.get()) return std::nullopt;
    return plainFavoriteIndex(window_.selectedProfileRecord().favorites, tab.url.get()->absoluteString());
}

void WindowLibrary::toggleFavorite() {
    auto tab = window_.selectedTab();
    if (!tab || !tab->url.get()) return;
    auto index = favoriteIndex(*tab);
    if (index) {
        window_.updateProfile(window_.selectedProfileID.get(), [&](Profile& p) {
            // The index was found in the record read earlier, so it is checked again against the
            // list being changed: erasing past the end is undefined.
            if (*index < p.favorites.size()) p.favorites.erase(p.favorites.begin() + *index);
        });
        window_.feedback.post(BrowserNotice::Kind::favorite, "favorite", "unfavorited");
    } else {
        auto favorite = makeFavorite(tab->displayTitle(), tab->url.get()->absoluteString());
        // A page that makeFavorite() refuses ends here, with no notice and no save.
        if (!favorite) return;
        window_.updateProfile(window_.selectedProfileID.get(),
                              [&](Profile& p) { p.favorites.push_back(*favorite); });
        window_.feedback.post(BrowserNotice::Kind::favorite, "favoriteFilled", "favorited");
    }
    window_.scheduleSave();
}

}  // namespace mirl
