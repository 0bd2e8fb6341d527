/*
 * Shows two web tabs of a window side by side and converts such pairs to and from favourites. The
 * stored split holds two tab ids and a fraction, and activeSplit decides on each call whether it
 * applies to the selected tab. The sidebar selection and split favourites both lead to showSplit,
 * which checks the tabs, turns pins into ordinary tabs and widens the window if needed. It starts
 * with a default fraction, so a restored one has to be set afterwards. Plain favourites of single
 * pages are found and toggled here too.
 */
#include <algorithm>

#include "core/library/BookmarkURL.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/SplitLayout.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

bool showsWebPage(const BrowserTab& tab) { return tab.page.get() == BrowserPage::web; }

std::shared_ptr<BrowserTab> findTab(const std::vector<std::shared_ptr<BrowserTab>>& tabs, const Uuid& id) {
    for (const auto& tab : tabs)
        if (tab->id == id) return tab;
    return nullptr;
}

}  // namespace

// The stored split counts only while one of its tabs is selected and both are open on a web page.
// Otherwise the answer is empty but the stored split stays, so selecting one of its tabs again
// brings it back.
std::optional<BrowserSplit> BrowserWindowState::activeSplit() const {
    const auto& split = this->split.browserSplit.get();
    if (!split) return std::nullopt;
    auto selected = selectedTab();
    if (!selected || (selected->id != split->left && selected->id != split->right)) return std::nullopt;
    auto open = tabs();
    for (const auto& id : {split->left, split->right}) {
        auto tab = findTab(open, id);
        if (!tab || !showsWebPage(*tab)) return std::nullopt;
    }
    return split;
}

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::splittableTabs() const {
    std::vector<std::shared_ptr<BrowserTab>> result;
    for (const auto& tab : tabs()) {
        if (tab->isDisposed.get() || !showsWebPage(*tab) || !tab->url.get()) continue;
        // A tab id is listed once, even if tabs() yields it twice.
        if (findTab(result, tab->id)) continue;
        result.push_back(tab);
    }
    return result;
}

// Returns the selection only if all of it can be split: three or more tabs, or a single unsuitable
// one, give an empty list. One suitable tab is still returned, so callers must check for two. The
// order is that of tabs(), not that of selecting.
std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::selectedTabsForSplit() const {
    std::vector<std::shared_ptr<BrowserTab>> selection;
    for (const auto& tab : tabs())
        if (tabList.selectedTabIDs.get().count(tab->id)) selection.push_back(tab);
    if (selection.size() > 2) return {};
    auto splittable = splittableTabs();
    for (const auto& tab : selection)
        if (std::find(splittable.begin(), splittable.end(), tab) == splittable.end()) return {};
    return selection;
}

void BrowserWindowState::splitSelectedTabs() {
    auto selection = selectedTabsForSplit();
    if (selection.size() == 2) showSplit(*selection[0], *selection[1]);
    // The selection is cleared even when no split came about.
    tabList.selectedTabIDs = std::set<Uuid>{};
}

// Both tabs must be distinct, live tabs of this window and its selected profile, each on a web
// page with an address; otherwise nothing changes.
void BrowserWindowState::showSplit(BrowserTab& leftTab, BrowserTab& rightTab) {
    if (&leftTab == &rightTab) return;
    if (owner(leftTab) != this || owner(rightTab) != this) return;
    if (leftTab.isDisposed.get() || rightTab.isDisposed.get()) return;
    auto splittable = splittableTabs();
    auto left = findTab(splittable, leftTab.id), right = findTab(splittable, rightTab.id);
    // The id must lead back to the very object passed in. A different object with the same id, or
    // a tab that cannot be split, is refused.
    if (left.get() != &leftTab || right.get() != &rightTab) return;
    if (left->profileID != selectedProfileID.get() || right->profileID != selectedProfileID.get()) return;
    if (!showsWebPage(*left) || !showsWebPage(*right) || !left->url.get() || !right->url.get()) return;
    // A pinned tab joins the split as an ordinary tab popped out of its pin; the pin stays in
    // the pinned area.
    for (auto* tab : {&left, &right}) {
        if (!(*tab)->pinned.get()) continue;
        // Passing true pops the tab out even if it is still on its pinned page. The result
        // replaces left or right through the pointer, so the steps below use the popped-out tab
        // and its id.
        auto regular = popOutPinnedTab(**tab, true);
        if (!regular) return;
        *tab = regular;
    }
    // The right tab joins the left one's group, or leaves its own if the left has none. This
    // follows the pop-out so that it acts on the final tabs.
    moveTab(*right, left->groupID);
    split.browserSplit = BrowserSplit{left->id, right->id, SplitLayout::fallbackFraction};
    left->activate();
    right->activate();
    // activeSplit needs one of the two tabs selected, or the new split would not show.
    selectTab(*left);
    if (auto* window = nativeWindow()) {
        auto minimum = window->minimumSize().value_or(NativeWindow::Size{});
        // Recorded only once: when one split follows another, the window may already carry the
        // widened minimum, which must not pass for the original.
        if (!split.originalMinimum) split.originalMinimum = minimum;
        double width = SplitLayout::minimumWidth(minimum.width, sidebar.sidebarPresented.get(),
                                                 preferences().sidebarWidth);
        window->setMinimumSize(NativeWindow::Size{width, minimum.height});
        // The window grows but does not shrink: with a minimum of 900, a frame of 800 becomes 900
        // and one of 1200 stays.
        if (auto frame = window->frameWidth(); frame && width > *frame) window->setFrameWidth(width);
    }
    sidebarEntryCache.reset();
}

void BrowserWindowState::setSplitFraction(double fraction) {
    if (!split.browserSplit.get()) return;
    // The lambda dereferences the optional, so the check above must come first. The fraction is
    // stored as given.
    split.browserSplit.modify([fraction](auto& split) { split->fraction = fraction; });
}

// Opens a favourite as one page or as a split. False means it was not found or holds an address or
// fraction that cannot be used; true does not promise that showSplit accepted the pair.
bool BrowserWindowState::openFavorite(const Uuid& favoriteID, bool newTab) {
    const auto& favorites = selectedProfileRecord().favorites;
    auto favorite = std::find_if(favorites.begin(), favorites.end(), [&](const auto& f) { return f.id == favoriteID; });
    if (favorite == favorites.end()) return false;
    auto leftURL = normalizedBookmarkURL(favorite->address);
    if (!leftURL) return false;
    if (!favorite->split) {
        openAddress(leftURL->absoluteString(), newTab);
        return true;
    }
    auto rightURL = normalizedBookmarkURL(favorite->split->address);
    if (!rightURL) return false;
    // Both addresses and the fraction are checked before a tab is opened, so a bad record does not
    // leave half a pair behind.
    auto fraction = SplitLayout::restoredFraction(favorite->split->fraction);
    if (!fraction) return false;
    dismissOmnibar();
    auto profileID = selectedProfileID.get();
    auto left = openTab(*leftURL, profileID, false, nullptr, false);
    auto right = openTab(*rightURL, profileID, false, nullptr, false);
    if (left && right) showSplit(*left, *right);
    // Comparing the left id shows that the split is the one just made. Had showSplit refused, an
    // earlier split could still be stored and would take this fraction.
    if (split.browserSplit.get() && left && split.browserSplit.get()->left == left->id)
        setSplitFraction(*fraction);
    scheduleSave();
    return true;
}

bool BrowserWindowState::canSaveSplitAsBookmark() const {
    auto split = activeSplit();
    if (!split) return false;
    auto open = tabs();
    auto left = findTab(open, split->left), right = findTab(open, split->right);
    if (!left || !right || !left->url.get() || !right->url.get()) return false;
    return normalizedBookmarkURL(left->url.get()->absoluteString()) &&
           normalizedBookmarkURL(right->url.get()->absoluteString());
}

// Only fills a draft and leaves the profile's favourites untouched. Pages titled Docs and Mail
// give "Docs + Mail", with the left address as the main one and the right address kept beside the
// fraction.
void BrowserWindowState::saveSplitAsBookmark() {
    if (!canSaveSplitAsBookmark()) return;
    // Dereferencing here relies on canSaveSplitAsBookmark, which has just found an active split
    // with both tabs and their addresses.
    auto split = *activeSplit();
    auto open = tabs();
    auto left = findTab(open, split.left), right = findTab(open, split.right);
    BookmarkDraft draft;
    draft.profileID = selectedProfileID.get();
    draft.title = left->displayTitle() + " + " + right->displayTitle();
    draft.address = left->url.get()->absoluteString();
    draft.split = SavedBookmarkSplit{right->url.get()->absoluteString(), split.fraction};
    bookmarkDraft = draft;
}

std::optional<std::size_t> BrowserWindowState::favoriteIndex(const BrowserTab& tab) const {
    if (!tab.url.get()) return std::nullopt;
    const auto& address = tab.url.get()->absoluteString();
    const auto& favorites = selectedProfileRecord().favorites;
    // Split favourites are passed over even when their left address matches, so toggleFavorite on
    // a single page does not remove a saved pair. Addresses must match as exact strings.
    for (std::size_t i = 0; i < favorites.size(); ++i)
        if (!favorites[i].split && favorites[i].address == address) return i;
    return std::nullopt;
}

void BrowserWindowState::toggleFavorite() {
    auto tab = selectedTab();
    if (!tab || !tab->url.get()) return;
    auto index = favoriteIndex(*tab);
    if (index) {
        updateProfile(selectedProfileID.get(), [&](Profile& p) {
            // The index was found before the update, so it is checked against the list being
            // changed.
            if (*index < p.favorites.size()) p.favorites.erase(p.favorites.begin() + *index);
        });
        feedback.post(BrowserNotice::Kind::favorite, "favorite", "unfavorited");
    } else {
        auto favorite = makeFavorite(tab->displayTitle(), tab->url.get()->absoluteString());
        if (!favorite) return;
        updateProfile(selectedProfileID.get(), [&](Profile& p) { p.favorites.push_back(*favorite); });
        feedback.post(BrowserNotice::Kind::favorite, "favoriteFilled", "favorited");
    }
    scheduleSave();
}

}  // namespace mirl
