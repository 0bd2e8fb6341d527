#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Published.h"

namespace mirl {

struct BrowserSnapshot;

// Sync of profiles, preferences and open tabs across computers. Deliberately minimal: the
// other platform's sync service has no counterpart here yet, so sync stays off and says so.
class ICloudSync {
public:
    sigc::signal<void()> objectWillChange;
    Published<bool> enabled{objectWillChange, false};
    Published<std::optional<std::string>> status{
        objectWillChange, std::string("iCloud sync isn’t available on this computer.")};

    // Stages what changed when sync is on; never throws to the caller.
    void noteLocalChanges(const BrowserSnapshot& snapshot);
    // Starts the sync engine unless it runs already; `done` runs when that is over.
    void start(bool userInitiated, std::function<void()> done);
    // Starts the periodic refresh unless it runs already.
    void startRefreshing();
};

}  // namespace mirl
