// A page's media artwork: only small raster pictures decode, into a thumbnail of at most 128
// pixels a side with one RGBA pixel per point.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/media/MediaArtwork.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = mirl::mediaArtworkThumbnail(std::string_view(reinterpret_cast<const char*>(data), size));
    if (image && (image->width < 1 || image->height < 1 || image->width > 128 || image->height > 128 ||
                  image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4))
        __builtin_trap();
    return 0;
}
