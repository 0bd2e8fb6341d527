// A Chromium-family data folder as the import finds its profiles: a profile's "Preferences" (its
// name) and its "Bookmarks" from the input. The profiles read, or the import's failure.
#include "FuzzSupport.h"
#include "core/import/BrowserDiscovery.h"
#include "core/profiles/ProfileImportFailure.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    // Two parts split at a NUL byte; a missing one is an empty file.
    std::string_view parts[2];
    for (auto& part : parts) {
        auto end = input.find('\0');
        part = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    const auto& root = fuzz::scratchFolder();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Default");
    writeFileAtomically(root / "Default" / "Preferences", parts[0], 0600);
    writeFileAtomically(root / "Default" / "Bookmarks", parts[1], 0600);
    ImportBrowser browser{"chromium", "Chromium", "", {root}, std::nullopt};
    try {
        for (const auto& preview : readImportProfiles(browser, std::nullopt)) fuzz::require(preview.holdsData());
    } catch (const ProfileImport::Failure&) {
    }
    return 0;
}
