#pragma once

#include <optional>
#include <string>

#include "core/model/Url.h"

namespace mirl {

// The address-bar text of a URL: "search or surf..." for none; for http and https the host
// without a leading "www.", the port when written, the path unless it is "/", then the query
// and the fragment; any other URL as its absolute string.
std::string displayAddress(const std::optional<Url>& url);

// "https://", the lower-cased host and a port other than 443, for an https URL that names no
// user or password; none for any other URL.
std::optional<std::string> secureOrigin(const Url& url);

}  // namespace mirl
