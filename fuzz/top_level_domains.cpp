// "iana-tlds.json" and the IANA list inside it, and the note of a failed download.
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

    // The note alone in the folder: no snapshot, so only the note can hold the download back.
    Date now = Date::fromUnixSeconds(2'000'000'000);
    auto note = fuzz::scratchFile(TopLevelDomains::attemptFileName, bytes);
    int fetches = 0;
    TopLevelDomains noted([&](const Url&, AssetTransfer::Completion) { ++fetches; });
    noted.refreshIfNeeded(note.parent_path(), now, [] {});
    fuzz::require(!noted.failedAttempt() || *noted.failedAttempt() <= now);
    auto attempt = noted.failedAttempt();
    bool heldBack = attempt && now.secondsSince(*attempt) < 3600;
    fuzz::require(fetches == (heldBack ? 0 : 1));
    return 0;
}
