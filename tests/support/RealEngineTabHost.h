#pragma once

#include "core/base/Uuid.h"
#include "core/model/Profile.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "support/FakeTabHost.h"
#include "support/TempDir.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"

namespace mirl::test {

// A tab host whose tabs run on the real engine: one profile, selected, with its data stores in a
// temporary folder.
struct RealEngineTabHost {
    RealEngineTabHost() : stores(folder / "data", folder / "caches"), host(factory, stores, clock) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
    }

    TempDir folder;
    SystemClock clock;
    GLibMainQueue queue;
    WebKitPageFactory factory;
    WebKitDataStores stores;
    FakeTabHost host;
    Uuid profileID;
};

}  // namespace mirl::test
