// A package's archive from outside: unpacking either refuses it, leaving no folder, or writes
// only inside the fresh folder, with a manifest at its top and no link anywhere.
#include <zip.h>

#include "FuzzSupport.h"
#include "core/extensions/CRXVerifier.h"

using namespace mirl;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& scratch = fuzz::scratchFolder();
    for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path());
    auto destination = scratch / "out";
    try {
        CRXVerifier::extract(fuzz::text(data, size), destination);
    } catch (const std::exception&) {
        fuzz::require(!fs::exists(fs::symlink_status(destination)));
        return 0;
    }
    fuzz::require(fs::is_regular_file(fs::symlink_status(destination / "manifest.json")));
    for (const auto& item : fs::recursive_directory_iterator(destination)) fuzz::require(!item.is_symlink());
    for (const auto& item : fs::directory_iterator(scratch)) fuzz::require(item.path() == destination);
    return 0;
}
