#pragma once

#include <optional>
#include <string>

namespace mirl {

class Url;

// The key of a site's settings: "http" or "https" (as written), "://", the lower-cased host
// and ":" with the port unless it is the scheme's default (80, 443). None for other schemes,
// a missing host, or a URL that names a user or a password.
std::optional<std::string> siteOriginKey(const Url& url);
std::optional<std::string> siteOriginKey(const std::optional<Url>& url);

}  // namespace mirl
