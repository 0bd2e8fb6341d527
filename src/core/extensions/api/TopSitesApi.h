#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class TopLevelDomains;
struct PopularSite;
struct Visit;

// The frequent sites the address bar offers before anything is typed: the catalogue's home pages
// (bare https addresses) whose host the history visited at least `frequentSiteVisits` times,
// the most visited first, equal counts in catalogue order.
inline constexpr std::int64_t frequentSiteVisits = 3;
std::vector<PopularSite> frequentSites(const std::vector<Visit>& history,
                                       const std::vector<PopularSite>& catalogue,
                                       const TopLevelDomains& domains);

// "topSites": the profile's frequent sites, each {url, title}.
std::unique_ptr<ExtensionApiNamespace> makeTopSitesApi(
    ExtensionProfileAccess profile, std::function<const std::vector<PopularSite>&()> catalogue,
    const TopLevelDomains& domains);

}  // namespace mirl
