// Firefox's "profiles.ini": the folders it names stay inside the base unless absolute.
#include "FuzzSupport.h"
#include "core/import/FirefoxProfiles.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const auto& folder : firefoxProfileFolders(fuzz::text(data, size), "/base"))
        fuzz::require(folder.is_absolute());
    return 0;
}
