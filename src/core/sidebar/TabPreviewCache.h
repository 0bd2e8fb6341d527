#pragma once

#include <sigc++/signal.h>

#include <map>
#include <set>
#include <vector>

#include "core/profiles/ProfileDataOwner.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// Snapshots of tabs for hover cards and the tab switcher. Deliberately minimal until the
// preview task lands: entries know their profile, and no snapshots are taken yet.
class TabPreviewCache : public ProfileDataOwner {
public:
    struct Entry {
        Uuid profileID;
        bool operator==(const Entry&) const = default;
    };

    sigc::signal<void()> objectWillChange;
    Published<std::map<Uuid, Entry>> entries{objectWillChange, {}};
    std::vector<Uuid> order;
    std::set<Uuid> pending;
    int capacity = 12;

    // Drops every preview of the profile's tabs.
    void removeEntries(const Uuid& profileID);
    void forgetProfile(const Uuid& profileID) override { removeEntries(profileID); }
};

}  // namespace mirl
