#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

class TopLevelDomains;
class Url;

// Rules for the hosts of web addresses, shared by the address bar, site icons and downloads
// of assets. Pure functions.

// "http" or "https" in any letter case.
bool isHttpScheme(const std::optional<std::string>& scheme);
// Whether the URL's scheme is `scheme` (written in lower case) in any letter case: schemes
// are case-insensitive, so "HTTPS://" is https.
bool hasScheme(const Url& url, std::string_view scheme);

// localhost, *.localhost, *.local, ::1, 0.0.0.0 and the private IPv4 ranges 10/8, 127/8,
// 172.16/12 and 192.168/16, in any letter case, brackets and outer dots ignored.
bool isLocalNetworkHost(std::optional<std::string_view> host);

// An http(s) URL without user information whose host is local, an IP literal, or a domain name
// of letters, digits and hyphens (labels of 1 to 63 bytes, at most 253 bytes, two labels or
// more) ending in a known top-level domain.
bool isValidWebAddress(const Url& url, const TopLevelDomains& domains);
bool isValidWebAddress(const std::optional<Url>& url, const TopLevelDomains& domains);

// A label of a domain name: 1 to 63 bytes of a-z, 0-9 and "-", not starting or ending in "-".
bool isHostLabel(std::string_view label);
// Every piece of the host between dots (empty pieces included) is such a label.
bool allHostLabels(std::string_view host);

// Whether the text holds a byte other than a-z, 0-9 and "-".
bool containsNonLabelCharacter(std::string_view text);

}  // namespace mirl
