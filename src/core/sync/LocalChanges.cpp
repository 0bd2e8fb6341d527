/*
 * Gathers notes of local changes: adding one unites the profile sets and ORs the flags, so it
 * never drops a change and repeating it alters nothing.
 */
#include "core/sync/LocalChanges.h"

namespace mirl {

void LocalChanges::add(const LocalChanges& other) {
    profiles.insert(other.profiles.begin(), other.profiles.end());
    allProfiles = allProfiles || other.allProfiles;
    preferences = preferences || other.preferences;
    openTabs = openTabs || other.openTabs;
    chats = chats || other.chats;
    unknown = unknown || other.unknown;
}

bool LocalChanges::empty() const {
    return profiles.empty() && !allProfiles && !preferences && !openTabs && !chats && !unknown;
}

}  // namespace mirl
