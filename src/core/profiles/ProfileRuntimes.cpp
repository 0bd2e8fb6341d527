/*
 * Creates profile runtimes on demand and steers the loading of their extensions through the main
 * queue. A new runtime is stored, given its extension services and only then has its load posted.
 * The posted work carries the profile id and looks the runtime up again at each stage, because the
 * runtime may have been removed in between.
 */
#include "core/profiles/ProfileRuntimes.h"

#include "core/base/MainQueue.h"
#include "core/extensions/ExtensionManager.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"

namespace mirl {

ProfileRuntimes::ProfileRuntimes(WebsiteDataStores& dataStores, MainQueue& queue, ProfileLookup lookup)
    : dataStores_(dataStores), queue_(queue), lookup_(std::move(lookup)) {}

ProfileRuntimes::~ProfileRuntimes() {
    // Tasks still pending are withdrawn before the runtimes they were posted for are destroyed.
    for (auto& [profileID, runtime] : runtimes_)
        if (runtime->extensionRestoration) queue_.cancel(*runtime->extensionRestoration);
}

ProfileRuntime* ProfileRuntimes::runtime(const Uuid& profileID) {
    if (auto it = runtimes_.find(profileID); it != runtimes_.end()) return it->second.get();
    const Profile* profile = lookup_(profileID);
    // Nothing is stored for an unknown id, so a later call asks the lookup again.
    if (!profile) return nullptr;
    auto* runtime = runtimes_.emplace(profileID, std::make_unique<ProfileRuntime>(*profile, dataStores_))
                        .first->second.get();
    if (extensionServices_) runtime->extensions().attach(extensionServices_(profileID));
    // The extensions load after the caller has the runtime; deletion cancels a load not begun.
    runtime->extensionRestoration = queue_.post(lifetime_.guard([profileID](ProfileRuntimes& self) {
        auto it = self.runtimes_.find(profileID);
        if (it == self.runtimes_.end()) return;
        // The task id stays set until the manager calls back, not just until the task starts; work
        // handed to `afterExtensionRestoration` therefore waits for the whole load.
        it->second->extensions().restoreExtensions(self.lifetime_.guard([profileID](ProfileRuntimes& self) {
            if (auto it = self.runtimes_.find(profileID); it != self.runtimes_.end())
                it->second->finishExtensionRestoration();
        }));
    }));
    return runtime;
}

void ProfileRuntimes::stopExtensions(const Uuid& profileID) {
    auto it = runtimes_.find(profileID);
    if (it == runtimes_.end()) return;
    if (it->second->extensionRestoration) queue_.cancel(*it->second->extensionRestoration);
    // Reset without `finishExtensionRestoration`, so the callbacks that wait for the load are not
    // run here.
    it->second->extensionRestoration.reset();
    it->second->extensions().dispose();
}

void ProfileRuntimes::remove(const Uuid& profileID) { runtimes_.erase(profileID); }

}  // namespace mirl
