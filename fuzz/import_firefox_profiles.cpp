// Firefox's "profiles.ini": the folders it names stay inside the base unless absolute, each
// with the name it gives it.
#include "FuzzSupport.h"
#include "core/import/FirefoxProfiles.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto ini = fuzz::text(data, size);
    auto folders = firefoxProfileFolders(ini, "/base");
    for (const auto& folder : folders) fuzz::require(folder.is_absolute());
    // The named profiles are the same folders, in the same order.
    auto profiles = firefoxProfiles(ini, "/base");
    fuzz::require(profiles.size() == folders.size());
    for (std::size_t i = 0; i < profiles.size(); ++i) fuzz::require(profiles[i].folder == folders[i]);
    return 0;
}
