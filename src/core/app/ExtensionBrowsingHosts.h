#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/base/Uuid.h"
#include "core/extensions/api/SearchApi.h"
#include "core/extensions/api/SessionsApi.h"

namespace mirl {

class BrowserApplication;
struct SyncedMac;

// The sessions namespace's view of one profile in the application: the closed tabs its windows
// keep, the windows the coordinator keeps, and `otherComputers`' open tabs of the profile.
// Main thread; the application outlives it.
std::shared_ptr<SessionsHost> makeApplicationSessions(BrowserApplication& application, const Uuid& profileID,
                                                      std::function<std::vector<SyncedMac>()> otherComputers);

// The search namespace's view of one profile: the preferences' engine, and the profile's tabs
// and windows where results open.
std::shared_ptr<SearchHost> makeApplicationSearch(BrowserApplication& application, const Uuid& profileID);

}  // namespace mirl
