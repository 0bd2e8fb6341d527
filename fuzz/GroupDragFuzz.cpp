// The payload of a dragged tab group.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/sidebar/FolderDrag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mirl::decodeFolderDrag(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
