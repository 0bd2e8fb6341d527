// "iana-tlds.json" and the IANA list inside it.
#include "FuzzSupport.h"
#include "core/network/TopLevelDomains.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    if (auto parsed = TopLevelDomains::parse(bytes))
        for (const auto& label : *parsed) fuzz::require(!label.empty() && label.find('.') == std::string::npos);

    auto file = fuzz::scratchFile(TopLevelDomains::snapshotFileName, bytes);
    TopLevelDomains domains([](const Url&, AssetTransfer::Completion) {});
    domains.load(file, Date::fromUnixSeconds(2'000'000'000));
    fuzz::require(domains.contains("com") || domains.loadedFile());
    return 0;
}
