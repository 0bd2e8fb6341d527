#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/web/PageNavigation.h"

namespace mirl {

// A page laid out offline for reading goes nowhere: only the empty document its HTML is
// loaded into.
NavigationPolicy decideOfflinePageNavigation(const std::optional<std::string>& address);

// A search engine's results page read off-screen loads only https pages without user
// information on one of the engine hosts; every other navigation is cancelled.
NavigationPolicy decidePublicSearchNavigation(const std::optional<std::string>& address,
                                              const std::vector<std::string>& hosts);

}  // namespace mirl
