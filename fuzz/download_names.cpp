// A server's proposed file name and the address a download came from: the name is one harmless
// path component that stays as it is when made safe again.
#include "FuzzSupport.h"
#include "core/downloads/DownloadNames.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [line, rest] = fuzz::lineAndRest(fuzz::text(data, size));
    std::string name = downloadFileName(rest);
    fuzz::require(!name.empty() && name != "." && name != "..");
    fuzz::require(name.find('/') == std::string::npos);
    for (unsigned char c : name) fuzz::require(c >= 0x20 && c != 0x7f);
    // A name made safe stays as it is.
    fuzz::require(downloadFileName(name) == name);
    if (auto origin = downloadOrigin(std::string(line))) fuzz::require(!origin->empty());
    return 0;
}
