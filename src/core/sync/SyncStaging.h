#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/model/BrowserSnapshot.h"
#include "core/sync/ICloudSyncJournal.h"
#include "core/sync/LocalChanges.h"

namespace mirl {

// A computer's snapshot holds at most this many tabs; one with more is refused.
inline constexpr std::size_t syncedMacTabLimit = 2000;
// Another computer's snapshot older than this is not shown.
inline constexpr double syncedMacMaximumAge = 2592000;
// An unchanged snapshot is sent again after this long, so other computers keep showing it.
inline constexpr double syncedMacRefreshAge = 86400;
inline constexpr std::size_t syncProfileLimit = 64;

// What staging reads besides the snapshot.
struct SyncStagingContext {
    // The user default "mirl.appearance".
    std::optional<std::string> appearance;
    // This computer's name as others see it.
    std::string computerName;
    Date now;
    // The sealed payloads of a profile's saved chats by chat id; asked only while chats sync.
    // None while the archive can't tell (not open yet, or unreadable this run): its chats then
    // stay as they are staged, since an empty list would remove them everywhere.
    std::function<std::optional<std::map<std::string, Bytes>>(const Uuid& profile)> chatPayloads;
};

// Stages the local state into the journal: stamps what changed since the baseline and marks
// those documents dirty. Throws ICloudSyncFailure, or what encoding or the chat archive
// throws; what was staged before the error stays.
void stageLocalChanges(ICloudSyncJournal& journal, const BrowserSnapshot& snapshot,
                       const SyncStagingContext& context);
// The same for the documents `changes` names, and for profiles new to the journal or gone from
// the snapshot (their names alone tell). This computer's open tabs are sent again after a day
// unchanged only by a whole staging, which every pass makes.
void stageLocalChanges(ICloudSyncJournal& journal, const BrowserSnapshot& snapshot,
                       const SyncStagingContext& context, const LocalChanges& changes);

// The local model with the journal's documents written into it.
struct SyncApplyResult {
    std::vector<Profile> profiles;
    BrowserPreferences preferences;
    // "system", "light" or "dark" when the preferences document names one.
    std::optional<std::string> appearance;
    // Profiles whose documents are tombstones: to be deleted here when allowed.
    std::set<Uuid> deletedProfiles;
    // This computer's unused first profiles, given up for the copy's: to be deleted here, never
    // sent.
    std::set<Uuid> droppedProfiles;
    // Other computers' tabs, newest first.
    std::vector<SyncedMac> otherMacs;
    // Chats to import: profile, chat id and its "conversation" field.
    struct ChatImport {
        Uuid profile;
        std::string chat;
        SyncField conversation;
    };
    std::vector<ChatImport> chats;
};

// Writes the journal's documents over the given local state. Throws ICloudSyncFailure or a
// JsonError; the inputs are not changed. `dropping`: local profiles to give up, named in the
// result as dropped (no fallback profile is made for them).
SyncApplyResult applyJournalDocuments(const ICloudSyncJournal& journal, const std::vector<Profile>& profiles,
                                      const BrowserPreferences& preferences, bool chatsSync, Date now,
                                      const std::set<Uuid>& dropping = {});
// The other computers' snapshots in the journal, filtered and newest first.
std::vector<SyncedMac> otherSyncedMacs(const ICloudSyncJournal& journal, Date now);
// Makes the profile and preference baselines equal the local state, so that what was applied
// is not staged back.
void rebuildBaselines(ICloudSyncJournal& journal, const std::vector<Profile>& profiles,
                      const BrowserPreferences& preferences, const std::optional<std::string>& appearance,
                      const std::set<Uuid>& deletedProfiles);

}  // namespace mirl
