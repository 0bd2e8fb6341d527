// A downloaded filter list, as the content blocker reads it.
#include <algorithm>

#include "FuzzSupport.h"
#include "core/privacy/FilterListDomains.h"

using namespace mirl;

namespace {

bool plainDomain(const std::string& domain) {
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (domain.empty() || !(lower(domain[0]) || digit(domain[0]))) return false;
    if (domain.find("..") != std::string::npos) return false;
    auto dot = domain.rfind('.');
    // For "a.io" the dot is at 1 and 4 - 1 - 1 = 2, the shortest ending allowed; a trailing dot
    // leaves 0.
    if (dot == std::string::npos || domain.size() - dot - 1 < 2) return false;
    return std::all_of(domain.begin(), domain.end(), [&](char c) { return lower(c) || digit(c) || c == '.' || c == '-'; }) &&
           std::all_of(domain.begin() + static_cast<std::ptrdiff_t>(dot) + 1, domain.end(), lower);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto domains = parseFilterListDomains(fuzz::text(data, size));
    // Sorted, each once, each a plain host name.
    fuzz::require(std::adjacent_find(domains.begin(), domains.end(), std::greater_equal<>()) == domains.end());
    for (const auto& domain : domains) fuzz::require(plainDomain(domain));
    return 0;
}
