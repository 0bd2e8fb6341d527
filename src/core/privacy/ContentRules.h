#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/privacy/FilterListDomains.h"

namespace mirl {

// Writing WebKit content-rule-list JSON for blocked domains, and where the rules apply.

// One rule per domain that blocks images, style sheets, scripts, fonts, raw loads, SVG
// documents, media and pop-ups from the domain and its subdomains over http and https.
std::string makeContentRuleJSON(const std::vector<std::string>& domains);

// The prefix of the identifiers of the blocker's rule lists in the store.
inline constexpr std::string_view contentRuleListPrefix = "mirl-adguard-v2-";

// The identifier of the rule list of one chunk of domains: the prefix and the first 20
// lower-case hexadecimal digits of the SHA-256 of the domains joined with LF (none after the
// last). It depends only on the domains and their order, so an unchanged chunk is found again.
std::string contentRuleListIdentifier(std::span<const std::string> domains);

// The domains of a list kept one a line, as the shipped list is: each line taken as written,
// only LF ends a line, empty lines skipped.
std::vector<std::string> domainLines(std::string_view text);

// The list cut, in order, into consecutive chunks of `chunkSize` domains, the last holding the
// rest; none for an empty list.
std::vector<std::span<const std::string>> contentRuleChunks(const std::vector<std::string>& domains,
                                                            std::size_t chunkSize);

// Whether the blocker's rules apply to a page of a profile: the blocker is on and the page's
// host is not one of the sites allowed (exact text, no subdomains). A page without a host is
// blocked.
bool blocksContent(bool blockerEnabled, const std::vector<std::string>& allowedSites,
                   const std::optional<std::string>& host);

}  // namespace mirl
