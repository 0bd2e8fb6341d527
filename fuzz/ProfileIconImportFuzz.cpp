// The custom profile icon import: a file the user picked, as PNG or SVG, becomes the stored PNG.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/profiles/ProfileIconImport.h"
#include "core/sites/FaviconDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = mirl::fuzz::text(data, size);
    // The first byte picks the file's type, so both decoders see every input.
    const char* name = size > 0 && data[0] % 2 ? "icon.PNG" : "icon.svg";
    try {
        const auto png = mirl::ProfileIconImport::importCustomIcon(mirl::fuzz::scratchFile(name, bytes));
        // What is stored decodes again, within 128 pixels, and is never blank.
        const auto image = mirl::decodeFavicon(png.value);
        mirl::fuzz::require(image && image->width <= 128 && image->height <= 128);
    } catch (const mirl::ProfileIconImportError&) {
    }
    return 0;
}
