#pragma once

#include <optional>
#include <string>

namespace mirl {

class Url;

// The form in which two addresses name the same page: scheme and host lower-cased, an empty
// path as "/", the scheme's default port (443 for https, 80 for anything else) left out.
// User information, the path's case, the query and the fragment count as written.
std::optional<std::string> comparableAddress(const Url& url);

// Whether `url` shows the pinned page: the one test of "is this the pin's page" for every
// caller. False for a missing or unparsable pinned address, true when neither has a
// comparable form.
bool isOnPinnedPage(const std::optional<std::string>& pinnedAddress, const Url& url);

}  // namespace mirl
