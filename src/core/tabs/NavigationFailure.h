#pragma once

#include "core/web/PageNavigation.h"

namespace mirl {

// Failures that only mean the load was replaced, turned into a download or taken over by a
// plug-in: the user is not told.
constexpr bool isIgnorableNavigationError(const NavigationError& error) {
    return error.kind == NavigationError::Kind::cancelled ||
           error.kind == NavigationError::Kind::interruptedByPolicyChange ||
           error.kind == NavigationError::Kind::pluginHandledLoad;
}

inline constexpr const char* webProcessTerminatedMessage =
    "This page’s web process stopped. Reload to try again.";

}  // namespace mirl
