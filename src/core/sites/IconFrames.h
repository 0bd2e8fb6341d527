#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// What the favicon decoder reads of an image before it decodes anything: the format from the
// first bytes, the pixel size from the header, and the frames of an icon file. Pure functions
// over bytes; malformed input gives none.

enum class ImageFormat { png, jpeg, gif, bmp, webp, ico, unknown };

// By the signature at the start of the bytes; SVG and everything else is `unknown`.
ImageFormat sniffImageFormat(std::string_view bytes);

struct PixelSize {
    long width = 0;
    long height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The pixel size that a PNG, JPEG, GIF, BMP or WebP header declares; none for other bytes or a
// header cut short.
std::optional<PixelSize> declaredPixelSize(std::string_view bytes);

// Whether a WebP file holds fewer bytes than its RIFF header declares: its decoder would show
// the missing part in black rather than fail.
bool isCutShortWebP(std::string_view bytes);

// One image of an icon file: where its bytes lie and the pixel size they declare (a PNG frame's
// own header, else the bitmap header, whose height counts the mask too).
struct IcoFrame {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool png = false;
    PixelSize size;
    // The 16 bytes of the frame's directory entry, for rebuilding a file of this frame alone.
    std::string_view entry;
};

// The first 32 frames of an icon or cursor file, in directory order; a frame whose bytes lie
// outside the file or whose header can't be read is none. None when the bytes are not an icon
// file.
std::optional<std::vector<std::optional<IcoFrame>>> readIcoDirectory(std::string_view bytes);

// An icon file of the one frame, with its directory entry pointing at it: what a decoder of
// icon files reads when it should decode that frame and no other.
std::string singleFrameIcon(std::string_view bytes, const IcoFrame& frame);

// The frame a favicon is decoded from. A frame is usable when its width and height lie within
// 1 to 16,384 and its area within `largestFrameArea`; its score is the smaller of its width,
// its height and 128. The first usable frame with the highest score wins: a later one only
// with a strictly higher score. None without a usable frame.
constexpr long largestFrameSide = 16'384;
constexpr long largestFrameArea = 16'777'216;
constexpr long iconPixelSize = 128;
bool isUsableFrame(const std::optional<PixelSize>& size);
std::optional<std::size_t> chooseIconFrame(const std::vector<std::optional<PixelSize>>& frames);

// The size of a thumbnail at most 128 pixels on its longer side, proportions kept; smaller
// images keep their size.
PixelSize thumbnailSize(PixelSize size);

}  // namespace mirl
