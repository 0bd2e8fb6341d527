#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// Reading the blocked domains out of a filter list in adblock syntax. Uses nothing but the
// standard library: the build runs it over the shipped lists too.

// The domains of the block rules ("||domain^") that no exception rule ("@@||domain^") frees,
// lower-cased, each once, in ascending order. Lines break at LF, VT, FF, CR, CR LF, NEL, U+2028
// and U+2029; spaces and tabs around a line are ignored. Lines in any other form are ignored,
// as are domains that are not plain host names with a dot and a letter ending. Never fails.
std::vector<std::string> parseFilterListDomains(std::string_view filterList);

// False when an exception equals the domain or one of its parent domains.
bool isOutsideExceptions(std::string_view domain, const std::set<std::string, std::less<>>& exceptions);

}  // namespace mirl
