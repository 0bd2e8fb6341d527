#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "core/base/Bytes.h"

namespace mirl {

// Why a picked file could not become a profile's custom icon. The editor shows one message
// for all of them.
class ProfileIconImportError : public std::runtime_error {
public:
    enum class Kind {
        // Not a .png or .svg file, not an image the icon decoder accepts, or no PNG could be made.
        corruptFile,
        // Empty, larger than 1,000,000 bytes, or not a regular file.
        tooLarge,
        // The file could not be opened or read.
        readFailed,
    };
    ProfileIconImportError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
    const Kind kind;
};

namespace ProfileIconImport {

constexpr std::size_t largestFileBytes = 1'000'000;

// Whether the file's extension, in any letter case, is "png" or "svg".
bool acceptedExtension(const std::filesystem::path& path);
// Reads the file, never more than one byte past the limit, so a file that grows meanwhile or
// a device cannot make the read unbounded. Throws.
Bytes readFile(const std::filesystem::path& path);
// The PNG stored for an icon file's bytes: decoded through the favicon decoder (raster formats
// fitted into 128 pixels, a self-contained SVG rendered into 128 × 128, fully transparent
// pictures refused) and encoded as PNG. Throws `corruptFile`.
Bytes storedPNG(std::string_view bytes);
// All of it, for a file the user picked; blocking, so run it off the main thread.
Bytes importCustomIcon(const std::filesystem::path& path);

}  // namespace ProfileIconImport

}  // namespace mirl
