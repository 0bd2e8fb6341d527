// Remote suggestion answers come from the network: any body must parse to rows or to none,
// never crash or throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/omnibar/RemoteSuggestions.h"
#include "core/network/TopLevelDomains.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mirl::TopLevelDomains domains;
    if (size == 0) return 0;
    // The first byte picks the provider and the two options.
    const std::uint8_t choice = data[0];
    const auto provider = static_cast<mirl::SuggestionProvider>(choice % 3);
    const bool searches = (choice & 0x10) != 0;
    const bool sites = (choice & 0x20) != 0;
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    auto rows = mirl::parseRemoteSuggestions(body, provider, searches, sites, domains);
    // Every row carries its source's prefix, and a site row an address.
    for (const auto& row : rows) {
        bool search = row.id.starts_with("search-") && row.kind == mirl::SuggestionKind::search;
        bool site = row.kind == mirl::SuggestionKind::site && !row.destination.empty();
        if (!search && !site) __builtin_trap();
    }
    return 0;
}
