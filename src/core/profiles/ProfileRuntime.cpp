/*
 * Holds a profile's shared live state and queues work that must wait for its extensions. While
 * `extensionRestoration` is set, callbacks collect in a list; finishing the load clears it and
 * runs them in the order they came. The tab map changes through insertion and removal, which also
 * advance the revision.
 */
#include "core/profiles/ProfileRuntime.h"

#include "core/extensions/ExtensionManager.h"
#include "core/model/Profile.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

// The extension manager is given `dataStore_`, so the store must stay declared before
// `extensions_`.
ProfileRuntime::ProfileRuntime(const Profile& profile, WebsiteDataStores& dataStores)
    : dataStore_(profile.privateMode ? dataStores.nonPersistentStore() : dataStores.persistentStore(profile.id)),
      extensions_(std::make_unique<ExtensionManager>(profile.id, dataStore_)) {
    // In force before the runtime is handed out: the engine applies it before any later load.
    applyCookiePolicy(profile);
}

ProfileRuntime::~ProfileRuntime() = default;

std::shared_ptr<BrowserTab> ProfileRuntime::tab(const Uuid& id) const {
    auto it = tabs_.find(id);
    return it == tabs_.end() ? nullptr : it->second;
}

void ProfileRuntime::insertTab(const Uuid& id, std::shared_ptr<BrowserTab> tab) {
    // Replacing a tab under an existing id counts as a change as well.
    tabs_.insert_or_assign(id, std::move(tab));
    ++tabsRevision_;
}

std::shared_ptr<BrowserTab> ProfileRuntime::removeTab(const Uuid& id) {
    auto it = tabs_.find(id);
    if (it == tabs_.end()) return nullptr;
    auto tab = std::move(it->second);
    tabs_.erase(it);
    ++tabsRevision_;
    return tab;
}

void ProfileRuntime::applyCookiePolicy(const Profile& profile) {
    dataStore_->setBlocksCookies(profile.blocksCookies.value_or(false));
}

void ProfileRuntime::finishExtensionRestoration() {
    // Cleared before the callbacks run, so one that calls `afterExtensionRestoration` again runs
    // its work at once. The list is moved out first, so nothing can alter it during the loop.
    extensionRestoration.reset();
    auto waiting = std::move(afterRestoration_);
    afterRestoration_.clear();
    for (auto& next : waiting) next();
}

void ProfileRuntime::afterExtensionRestoration(std::function<void()> next) {
    if (extensionRestoration) {
        afterRestoration_.push_back(std::move(next));
        return;
    }
    next();
}

}  // namespace mirl
