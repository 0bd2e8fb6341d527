/*
 * Forgets a profile by erasing the targets that carry its id.
 */
#include "core/web/WebNotifications.h"

namespace mirl {

void WebNotifications::forgetProfile(const Uuid& profileID) {
    std::erase_if(targets, [&](const auto& entry) { return entry.second.profileID == profileID; });
}

}  // namespace mirl
