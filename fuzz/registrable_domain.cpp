// Hosts as pages give them: the registrable domain is always the end of the host, or none.
#include <string>

#include "FuzzSupport.h"
#include "core/sites/PublicSuffix.h"

using namespace mirl;

namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto host = fuzz::text(data, size);
    auto domain = registrableDomain(host, publicSuffixRules());
    fuzz::require(lowercased(host).ends_with(lowercased(domain)));
    // Whole labels only: the domain starts the host or follows one of its dots.
    if (!domain.empty() && domain.size() < host.size()) fuzz::require(host[host.size() - domain.size() - 1] == '.');
    return 0;
}
