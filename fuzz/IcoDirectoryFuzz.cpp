// The icon-file directory reader, the frame choice and the header sizes of raster formats.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/sites/IconFrames.h"

// Runs the header checks and the directory reader on the same raw bytes and asserts nothing about
// their results, so an input fails only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mirl::declaredPixelSize(bytes);
    mirl::isCutShortWebP(bytes);
    if (auto frames = mirl::readIcoDirectory(bytes)) {
        std::vector<std::optional<mirl::PixelSize>> sizes;
        for (const auto& frame : *frames) {
            // An empty frame still takes a slot, which keeps positions equal to those in frames.
            sizes.push_back(frame ? std::optional(frame->size) : std::nullopt);
            if (frame) mirl::singleFrameIcon(bytes, *frame);
        }
        // The chosen index has to name a filled slot, as its size is dereferenced without a check.
        if (auto chosen = mirl::chooseIconFrame(sizes)) mirl::thumbnailSize(*sizes[*chosen]);
    }
    return 0;
}
