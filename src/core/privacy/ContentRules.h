#pragma once

#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The two pure steps of content blocking: reading blocked domains out of a filter list and
// writing WebKit content-rule-list JSON for them.

// The domains of the block rules ("||domain^") that no exception rule ("@@||domain^") frees,
// lower-cased, each once, in ascending order. Lines in any other form are ignored, as are
// domains that are not plain host names with a dot and a letter ending.
std::vector<std::string> blockedDomains(std::string_view filterList);

// False when an exception equals the domain or one of its parent domains.
bool isOutsideExceptions(std::string_view domain, const std::set<std::string, std::less<>>& exceptions);

// One rule per domain that blocks images, style sheets, scripts, fonts, raw loads, SVG
// documents, media and pop-ups from the domain and its subdomains over http and https.
std::string makeContentRuleJSON(const std::vector<std::string>& domains);

// Whether the blocker's rules apply to a page of a profile: the blocker is on and the page's
// host is not one of the sites allowed (exact text, no subdomains). A page without a host is
// blocked.
bool blocksContent(bool blockerEnabled, const std::vector<std::string>& allowedSites,
                   const std::optional<std::string>& host);

}  // namespace mirl
