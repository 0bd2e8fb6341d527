#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserApplication;

// Web notifications of pages shown as desktop notifications. Deliberately minimal until the
// notification bridge lands: it keeps its tables and forgets profiles, and shows nothing yet.
class WebNotifications {
public:
    struct Target {
        Uuid profileID;
        Uuid tabID;
    };

    explicit WebNotifications(std::weak_ptr<BrowserApplication*> application)
        : application_(std::move(application)) {}

    std::map<std::string, Target> targets;
    std::map<Uuid, std::vector<Date>> deliveries;
    std::set<std::string> requesting;

    // Drops the delivery targets of a profile and its delivered notifications.
    void forgetProfile(const Uuid& profileID);

    const std::weak_ptr<BrowserApplication*>& application() const { return application_; }

private:
    std::weak_ptr<BrowserApplication*> application_;
};

}  // namespace mirl
