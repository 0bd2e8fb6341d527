#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class ExtensionManager;
class WebsiteDataStore;
class WebsiteDataStores;
struct Profile;

// The live state of a profile that every window showing it shares: its website data store,
// its live tabs of all windows and its extensions. One per profile id, owned by the
// application; used and released on the main thread.
class ProfileRuntime {
public:
    // Picks the profile's data store (non-persistent for a private profile, else the one named
    // by the profile id) and puts the profile's cookie policy in force before returning, so
    // no first load can set a cookie that the profile refuses.
    ProfileRuntime(const Profile& profile, WebsiteDataStores& dataStores);
    ~ProfileRuntime();

    ProfileRuntime(const ProfileRuntime&) = delete;
    ProfileRuntime& operator=(const ProfileRuntime&) = delete;

    const std::shared_ptr<WebsiteDataStore>& dataStore() const { return dataStore_; }
    // The profile's extensions, made with the runtime.
    ExtensionManager& extensions() { return *extensions_; }
    // The load of the profile's extensions, set by whoever made the runtime; none once finished.
    std::optional<MainQueue::TaskID> extensionRestoration;
    // Ends the load of the extensions and runs what waited for it.
    void finishExtensionRestoration();
    // Runs `next` once the extensions are loaded: at once when no load is pending, else when
    // it finishes. A load that is cancelled never runs it.
    void afterExtensionRestoration(std::function<void()> next);

    // Increased by one on every insertion into and every removal from `tabs`.
    std::uint64_t tabsRevision() const { return tabsRevision_; }
    // The profile's live tabs of all windows; a tab's own window id says which window holds it.
    const std::map<Uuid, std::shared_ptr<BrowserTab>>& tabs() const { return tabs_; }
    std::shared_ptr<BrowserTab> tab(const Uuid& id) const;

    void insertTab(const Uuid& id, std::shared_ptr<BrowserTab> tab);
    // Removes and returns the tab registered under `id`; none when there is none.
    std::shared_ptr<BrowserTab> removeTab(const Uuid& id);

    void applyCookiePolicy(const Profile& profile);

private:
    std::shared_ptr<WebsiteDataStore> dataStore_;
    std::unique_ptr<ExtensionManager> extensions_;
    std::uint64_t tabsRevision_ = 0;
    std::map<Uuid, std::shared_ptr<BrowserTab>> tabs_;
    std::vector<std::function<void()>> afterRestoration_;
};

}  // namespace mirl
