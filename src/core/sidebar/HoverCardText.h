#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/model/Profile.h"

namespace mirl {

class BrowserTab;

// A tab card's second line: the page's host, or the built-in page's address.
std::string hoverCardAddress(const BrowserTab& tab);
// A group card's second line: "3 tabs", and " · pinned group" for a pinned group.
std::string groupCountLine(std::size_t pages, bool pinned);

}  // namespace mirl
