#pragma once

#include <optional>
#include <string>

#include "core/web/WebPage.h"

namespace mirl {

// A page laid out offline for reading goes nowhere: only the empty document its HTML is
// loaded into.
NavigationPolicy decideOfflinePageNavigation(const std::optional<std::string>& address);

}  // namespace mirl
