/*
 * Keeps tabIDs in step with the watched tabs' media lists. A turn between empty and filled, a new
 * watch or an unwatch puts the tab's id in pending_ and posts at most one refresh; refresh then
 * tests each pending id afresh, so only the state at that moment counts.
 */
#include "core/sidebar/SidebarMediaCollection.h"

#include "core/tabs/BrowserTab.h"

namespace mirl {

SidebarMediaCollection::SidebarMediaCollection(MainQueue& queue) : queue_(queue) {}

SidebarMediaCollection::~SidebarMediaCollection() {
    // Ended first, so that guarded slots and an already posted refresh find the object gone.
    lifetime_.end();
    for (auto& [id, watch] : watches_) watch.subscription.disconnect();
}

void SidebarMediaCollection::watch(BrowserTab& tab) {
    if (watches_.count(tab.id)) return;
    Watch& watch = watches_[tab.id];
    watch.tab = tab.weakHandle();
    watch.hasMedia = !tab.mediaSources.media->empty();
    const Uuid id = tab.id;
    // This bare pointer is read only while the tab's own media list signals a change.
    BrowserTab* watched = &tab;
    // Only the turns between an empty and a filled list matter: positions and titles don't.
    watch.subscription =
        tab.mediaSources.media.changed().connect(lifetime_.guard([id, watched](SidebarMediaCollection& self) {
            auto found = self.watches_.find(id);
            if (found == self.watches_.end()) return;
            const bool hasMedia = !watched->mediaSources.media->empty();
            if (hasMedia == found->second.hasMedia) return;
            found->second.hasMedia = hasMedia;
            self.scheduleRefresh(id);
        }));
    scheduleRefresh(id);
}

void SidebarMediaCollection::unwatch(const Uuid& tabID) {
    auto found = watches_.find(tabID);
    if (found == watches_.end()) return;
    found->second.subscription.disconnect();
    watches_.erase(found);
    // With the watch erased, belongs answers false and the refresh drops the id.
    scheduleRefresh(tabID);
}

void SidebarMediaCollection::scheduleRefresh(const Uuid& tabID) {
    pending_.insert(tabID);
    if (refreshPending_) return;
    refreshPending_ = true;
    queue_.post(lifetime_.guard([](SidebarMediaCollection& self) { self.refresh(); }));
}

bool SidebarMediaCollection::belongs(const Uuid& tabID) const {
    auto found = watches_.find(tabID);
    if (found == watches_.end()) return false;
    auto tab = found->second.tab.lock();
    // Paused and dismissed media count: the players decide what they show.
    return tab && !tab->isDisposed.get() && !tab->mediaSources.media->empty();
}

void SidebarMediaCollection::refresh() {
    // The flag and the pending set are reset before anything is published, so a change scheduled
    // by an observer of tabIDs posts a new refresh.
    refreshPending_ = false;
    auto taken = std::exchange(pending_, {});
    auto ids = tabIDs.get();
    for (const auto& id : taken) {
        if (belongs(id))
            ids.insert(id);
        else
            ids.erase(id);
    }
    tabIDs.setIfChanged(std::move(ids));
}

std::vector<std::shared_ptr<BrowserTab>> sidebarMediaPlayerTabs(
    const std::vector<std::shared_ptr<BrowserTab>>& tabs, const std::set<Uuid>& tabIDs) {
    std::vector<std::shared_ptr<BrowserTab>> out;
    if (tabIDs.empty()) return out;
    // Keeps the order of `tabs` and skips null entries.
    for (const auto& tab : tabs)
        if (tab && tabIDs.count(tab->id) && !tab->isDisposed.get()) out.push_back(tab);
    return out;
}

}  // namespace mirl
