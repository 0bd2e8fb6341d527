// A background picture's preparation: its declared size is checked before any pixel is decoded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/start/StartBackgroundCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto picture = mirl::prepareStartBackground(std::string_view(reinterpret_cast<const char*>(data), size));
    if (picture && (picture->width > mirl::startBackgroundDecodedSide ||
                    picture->height > mirl::startBackgroundDecodedSide))
        __builtin_trap();
    return 0;
}
