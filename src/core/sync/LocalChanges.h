#pragma once

#include <set>

#include "core/base/Uuid.h"

namespace mirl {

// What changed locally since sync last staged, as the stores that changed it tell: staging
// then looks at those documents only, so one renamed bookmark costs the one profile's synced
// fields, never the history or the rest of the session.
struct LocalChanges {
    // Profiles whose record changed, in any member.
    std::set<Uuid> profiles;
    // The list of profiles or any of them may have changed (added, removed, moved, replaced).
    bool allProfiles = false;
    // The preferences record or the appearance choice.
    bool preferences = false;
    // Windows, workspaces or tabs.
    bool openTabs = false;
    // Saved chats.
    bool chats = false;
    // A change no store named: everything is looked at.
    bool unknown = false;

    static LocalChanges everything() { return LocalChanges{.unknown = true}; }
    void add(const LocalChanges& other);
    bool empty() const;
    bool operator==(const LocalChanges&) const = default;
};

}  // namespace mirl
