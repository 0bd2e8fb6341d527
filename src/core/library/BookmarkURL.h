#pragma once

#include <optional>
#include <string_view>

namespace mirl {

class Url;

// The canonical form of every bookmark address, from what the user typed: trimmed, "https://"
// put in front when the text names no scheme, http or https only, a host (one without a dot
// only on the local network, or with its scheme written out), no user or password, a port of
// 1 to 65535 kept unless it is the scheme's default, scheme and host lower-cased and an empty
// path made "/". None for anything else, a blank inside the text included.
std::optional<Url> normalizedBookmarkURL(std::string_view text);

// Whether two addresses normalise to the same bookmark address; an address that does not
// normalise equals nothing.
bool sameBookmarkAddress(std::string_view a, std::string_view b);

}  // namespace mirl
