// The saved popular-sites file and the downloaded top-sites list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/sites/PopularSites.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mirl::PopularSites::decodeCatalog(bytes);
    mirl::PopularSites::parseList(bytes);
    return 0;
}
