#pragma once

#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/model/Profile.h"
#include "core/sync/SyncDocument.h"

namespace mirl {

// What the sync settings show and allow, from sync's published state.
struct SyncPaneInputs {
    bool enabled = false;
    bool busy = false;
    bool needsCacheRepair = false;
    bool hasLastSync = false;
    // Keys for the server are stored: the passphrase field is not needed.
    bool hasRecordKey = false;
};

struct SyncPaneRows {
    bool switchSensitive = true;
    bool passphraseShown = true;
    bool accountEditable = true;
    bool syncNowShown = false;
    bool syncNowSensitive = false;
    bool resetShown = false;
    bool resetSensitive = false;
    bool lastSyncShown = false;
    bool otherComputersShown = false;
    bool removeSensitive = true;
};

SyncPaneRows syncPaneRows(const SyncPaneInputs& inputs);

// The two lines of another computer's tab and whether it opens here.
struct SyncedTabLines {
    std::string title;
    std::string detail;
    bool opens = false;
};

SyncedTabLines syncedTabLines(const SyncedTab& tab, const std::vector<Profile>& profiles);

// "just now", "5 minutes ago", "3 hours ago", "yesterday", "4 days ago".
std::string syncRelativeTime(Date then, Date now);

}  // namespace mirl
