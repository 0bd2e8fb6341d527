#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/profiles/ProfileDataOwner.h"
#include "core/base/Date.h"
#include "core/base/Uuid.h"

namespace mirl {

// Web notifications of pages shown as desktop notifications. Deliberately minimal until the
// notification bridge lands: it keeps its tables and forgets profiles, and shows nothing yet.
class WebNotifications : public ProfileDataOwner {
public:
    struct Target {
        Uuid profileID;
        Uuid tabID;
    };

    std::map<std::string, Target> targets;
    std::map<Uuid, std::vector<Date>> deliveries;
    std::set<std::string> requesting;

    // Drops the delivery targets of a profile and its delivered notifications.
    void forgetProfile(const Uuid& profileID) override;
};

}  // namespace mirl
