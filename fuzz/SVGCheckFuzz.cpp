// The check that decides whether an SVG icon may be rendered, and the data: icon reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/sites/FaviconDecoding.h"
#include "core/sites/FaviconDiscovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mirl::isRestrictedSVG(bytes);
    if (auto url = mirl::Url::parse("data:image/svg+xml," + std::string(bytes))) mirl::iconData(*url);
    return 0;
}
