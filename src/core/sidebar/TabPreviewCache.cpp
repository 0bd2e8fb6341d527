/*
 * Keeps small pictures of tabs in step with what those tabs show. A capture notes the tab's
 * navigation and profile, asks the web view for a snapshot, and stores the reply if the tab still
 * stands where it did. Lookups compare the same two ids again, so an outdated entry reads as
 * missing even while it is still held. The order list mirrors the keys of the entries and decides
 * which one goes first.
 */
#include "core/sidebar/TabPreviewCache.h"

#include <algorithm>

#include "core/tabs/BrowserTab.h"

namespace mirl {

// A view 1280 wide and 900 high gives 1280 by 720; one only 500 high gives its full 500.
SnapshotRect previewSnapshotRect(double viewWidth, double viewHeight) {
    return {viewWidth, std::min(viewWidth * 9 / 16, viewHeight)};
}

void TabPreviewCache::capture(BrowserTab& tab) {
    const auto& view = tab.existingWebView();
    if (!view || tab.page.get() != BrowserPage::web || !tab.url.get() || view->isLoading() ||
        tab.navigationError.get() || !view->isInWindow())
        return;
    const double width = view->viewWidth(), height = view->viewHeight();
    // Written as negated comparisons so that a NaN size is turned away too. A tab with a request
    // still out is skipped.
    if (!(width > 0) || !(height > 0) || view->isInElementFullscreen() || pending.count(tab.id)) return;

    const Uuid navigation = tab.currentNavigation.id, profile = tab.profileID, tabID = tab.id;
    const auto rect = previewSnapshotRect(width, height);
    pending.insert(tabID);
    std::weak_ptr<BrowserTab> weakTab = tab.weakHandle();
    std::weak_ptr<PageSnapshots> weakView = view;
    view->takeSnapshot(rect.width, rect.height, snapshotWidth,
                       lifetime_.guard([weakTab, weakView, navigation, profile, tabID](
                                           TabPreviewCache& cache, std::shared_ptr<const PageSnapshot> image) {
                           // Cleared before any early return, since a tab left in pending could
                           // not be captured again.
                           cache.pending.erase(tabID);
                           auto tab = weakTab.lock();
                           auto view = weakView.lock();
                           if (!tab || !view || tab->existingWebView() != view) return;
                           if (tab->currentNavigation.id != navigation || !image) return;
                           cache.store(tabID, Entry{std::move(image), profile, navigation});
                       }));
}

void TabPreviewCache::store(const Uuid& tabID, Entry entry) {
    // Storing a tab again moves it to the young end instead of listing it twice.
    std::erase(order, tabID);
    order.push_back(tabID);
    std::vector<Uuid> evicted;
    while (order.size() > capacity) {
        evicted.push_back(order.front());
        order.erase(order.begin());
    }
    entries.modify([&](auto& all) {
        all[tabID] = std::move(entry);
        for (const auto& id : evicted) all.erase(id);
    });
}

std::shared_ptr<const PageSnapshot> TabPreviewCache::image(const BrowserTab& tab) const {
    auto found = entries.get().find(tab.id);
    if (found == entries.get().end()) return nullptr;
    if (found->second.navigationID != tab.currentNavigation.id || found->second.profileID != tab.profileID)
        return nullptr;
    return found->second.image;
}

void TabPreviewCache::remove(const Uuid& tabID) {
    std::erase(order, tabID);
    pending.erase(tabID);
    entries.modify([&](auto& all) { all.erase(tabID); });
}

void TabPreviewCache::removeEntries(const Uuid& profileID) {
    // Ids are collected first because remove() changes the map this loop walks.
    std::vector<Uuid> gone;
    for (const auto& [tabID, entry] : entries.get())
        if (entry.profileID == profileID) gone.push_back(tabID);
    for (const auto& id : gone) remove(id);
}

}  // namespace mirl
