#include "core/web/RestrictedNavigation.h"

namespace mirl {

NavigationPolicy decideOfflinePageNavigation(const std::optional<std::string>& address) {
    return address == "about:blank" ? NavigationPolicy::allow : NavigationPolicy::cancel;
}

}  // namespace mirl
