/*
 * Tells what an image is from its leading bytes alone, decoding no pixels. The signature test
 * comes first: the size reader, the cut-short test and the icon directory reader each run it
 * before reading further, so the readers per format may take their signature as given. Icon files
 * take their own path: the directory gives one slot per frame, a frame is picked by size, and a
 * one-frame file can be rebuilt from it. Frame views point into the caller's bytes, which must
 * outlive them.
 */
#include "core/sites/IconFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace mirl {

namespace {

constexpr std::string_view pngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t maximumIconFrames = 32;
constexpr std::size_t icoHeaderSize = 6;
constexpr std::size_t icoEntrySize = 16;

// Goes through unsigned char because plain char may be signed: 0xFF would otherwise widen to
// 0xFFFFFFFF and spoil every value put together from it. Nothing here checks the range, so callers
// compare the size first.
std::uint32_t byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

std::uint32_t littleEndian16(std::string_view bytes, std::size_t i) {
    return byteAt(bytes, i) | byteAt(bytes, i + 1) << 8;
}
std::uint32_t littleEndian24(std::string_view bytes, std::size_t i) {
    return littleEndian16(bytes, i) | byteAt(bytes, i + 2) << 16;
}
std::uint32_t littleEndian32(std::string_view bytes, std::size_t i) {
    return littleEndian16(bytes, i) | littleEndian16(bytes, i + 2) << 16;
}
std::uint32_t bigEndian16(std::string_view bytes, std::size_t i) {
    return byteAt(bytes, i) << 8 | byteAt(bytes, i + 1);
}
std::uint32_t bigEndian32(std::string_view bytes, std::size_t i) {
    return bigEndian16(bytes, i) << 16 | bigEndian16(bytes, i + 2);
}

std::optional<PixelSize> pngSize(std::string_view bytes) {
    // The first chunk is IHDR: length, "IHDR", width and height, both big-endian.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    // Where long has 32 bits, a side of 2^31 or more turns negative here; isUsableFrame then
    // refuses it as below 1.
    return PixelSize{static_cast<long>(bigEndian32(bytes, 16)), static_cast<long>(bigEndian32(bytes, 20))};
}

std::optional<PixelSize> gifSize(std::string_view bytes) {
    if (bytes.size() < 10) return std::nullopt;
    return PixelSize{static_cast<long>(littleEndian16(bytes, 6)),
                     static_cast<long>(littleEndian16(bytes, 8))};
}

// A device-independent bitmap header, as in a BMP file after its 14-byte file header or as an
// icon frame. `maskRows` halves the height, which in an icon counts the mask as well.
std::optional<PixelSize> bitmapHeaderSize(std::string_view bytes, std::size_t at, bool maskRows) {
    if (bytes.size() < at + 4) return std::nullopt;
    std::uint32_t headerSize = littleEndian32(bytes, at);
    long width = 0;
    long height = 0;
    // The 12-byte header stores its sides as unsigned 16-bit numbers, the headers from 40 bytes up
    // as signed 32-bit ones, hence the two layouts.
    if (headerSize == 12) {
        if (bytes.size() < at + 8) return std::nullopt;
        width = littleEndian16(bytes, at + 4);
        height = littleEndian16(bytes, at + 6);
    } else if (headerSize >= 40) {
        if (bytes.size() < at + 12) return std::nullopt;
        width = static_cast<std::int32_t>(littleEndian32(bytes, at + 4));
        // A negative height is a top-down bitmap.
        height = std::abs(static_cast<long>(static_cast<std::int32_t>(littleEndian32(bytes, at + 8))));
    } else {
        return std::nullopt;
    }
    // An icon frame of 32x32 pixels states a height of 64, the picture's rows and then the mask's,
    // and comes out as 32.
    if (maskRows) height /= 2;
    return PixelSize{width, height};
}

// Walks the segments from just after the two-byte start marker until a frame header gives the
// size. For FF D8 FF E0 00 10, i goes from 2 to 4, reads a length of 16 and lands on the next
// marker at 20.
std::optional<PixelSize> jpegSize(std::string_view bytes) {
    std::size_t i = 2;
    while (i + 1 < bytes.size()) {
        if (byteAt(bytes, i) != 0xFF) return std::nullopt;
        std::uint32_t marker = byteAt(bytes, i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or scan data before a frame
        if (i + 2 > bytes.size()) return std::nullopt;
        std::uint32_t length = bigEndian16(bytes, i);
        // The length counts its own two bytes, so a smaller value can't be true and the walk would
        // lose its place.
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie within the range of frame markers but don't start a frame, so their
        // bytes must not be read as a size.
        bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Length (2), precision (1), height (2) and width (2) make the seven bytes; height
            // comes before width.
            if (i + 7 > bytes.size()) return std::nullopt;
            return PixelSize{static_cast<long>(bigEndian16(bytes, i + 5)),
                             static_cast<long>(bigEndian16(bytes, i + 3))};
        }
        i += length;
    }
    return std::nullopt;
}

std::optional<PixelSize> webpSize(std::string_view bytes) {
    // Byte 29 is the last one read below, by the VP8 and VP8X branches, so this one check covers
    // all three.
    if (bytes.size() < 30) return std::nullopt;
    std::string_view chunk = bytes.substr(12, 4);
    if (chunk == "VP8 ") {
        // A key frame: three bytes of frame tag, the start code, then 14-bit width and height.
        if (bytes.substr(23, 3) != "\x9d\x01\x2a") return std::nullopt;
        // The mask drops the top two bits of each number, which hold a scaling hint and not part
        // of the size.
        return PixelSize{static_cast<long>(littleEndian16(bytes, 26) & 0x3FFF),
                         static_cast<long>(littleEndian16(bytes, 28) & 0x3FFF)};
    }
    if (chunk == "VP8L") {
        if (byteAt(bytes, 20) != 0x2F) return std::nullopt;
        std::uint32_t bits = littleEndian32(bytes, 21);
        // Both sides are stored less one in 14 bits each, width lowest: a stored 31 means 32
        // pixels.
        return PixelSize{static_cast<long>((bits & 0x3FFF) + 1),
                         static_cast<long>(((bits >> 14) & 0x3FFF) + 1)};
    }
    if (chunk == "VP8X")
        return PixelSize{static_cast<long>(littleEndian24(bytes, 24) + 1),
                         static_cast<long>(littleEndian24(bytes, 27) + 1)};
    return std::nullopt;
}

}  // namespace

ImageFormat sniffImageFormat(std::string_view bytes) {
    if (bytes.starts_with(pngSignature)) return ImageFormat::png;
    if (bytes.starts_with("\xFF\xD8\xFF")) return ImageFormat::jpeg;
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return ImageFormat::gif;
    if (bytes.starts_with("BM")) return ImageFormat::bmp;
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return ImageFormat::webp;
    // Icon files have no signature text, so the reserved zero, type 1 (icon) or 2 (cursor) and a
    // count above zero together stand in for one.
    if (bytes.size() >= icoHeaderSize && byteAt(bytes, 0) == 0 && byteAt(bytes, 1) == 0 &&
        (byteAt(bytes, 2) == 1 || byteAt(bytes, 2) == 2) && byteAt(bytes, 3) == 0 &&
        littleEndian16(bytes, 4) > 0)
        return ImageFormat::ico;
    return ImageFormat::unknown;
}

std::optional<PixelSize> declaredPixelSize(std::string_view bytes) {
    switch (sniffImageFormat(bytes)) {
        case ImageFormat::png:
            return pngSize(bytes);
        case ImageFormat::jpeg:
            return jpegSize(bytes);
        case ImageFormat::gif:
            return gifSize(bytes);
        case ImageFormat::bmp:
            return bitmapHeaderSize(bytes, 14, false);
        case ImageFormat::webp:
            return webpSize(bytes);
        // An icon file has no single size; readIcoDirectory gives one for each frame.
        case ImageFormat::ico:
        case ImageFormat::unknown:
            return std::nullopt;
    }
    return std::nullopt;
}

bool isCutShortWebP(std::string_view bytes) {
    if (sniffImageFormat(bytes) != ImageFormat::webp) return false;
    // The RIFF size leaves out the first 8 bytes: a whole file of 100 bytes declares 92. The
    // subtraction can't wrap, as a file sniffed as WebP has at least 12 bytes. Extra bytes at the
    // end don't count as cut short.
    return bytes.size() - 8 < littleEndian32(bytes, 4);
}

std::optional<std::vector<std::optional<IcoFrame>>> readIcoDirectory(std::string_view bytes) {
    if (sniffImageFormat(bytes) != ImageFormat::ico) return std::nullopt;
    std::size_t count = std::min<std::size_t>(littleEndian16(bytes, 4), maximumIconFrames);
    std::vector<std::optional<IcoFrame>> frames;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = icoHeaderSize + i * icoEntrySize;
        if (at + icoEntrySize > bytes.size()) break;  // the directory itself is cut short
        IcoFrame frame;
        frame.entry = bytes.substr(at, icoEntrySize);
        frame.length = littleEndian32(bytes, at + 8);
        frame.offset = littleEndian32(bytes, at + 12);
        // The offset is tested first so that the subtraction after it can't wrap below zero.
        if (frame.offset > bytes.size() || frame.length > bytes.size() - frame.offset || frame.length == 0) {
            // An empty slot keeps each index equal to the frame's place in the directory.
            frames.emplace_back();
            continue;
        }
        std::string_view image = bytes.substr(frame.offset, frame.length);
        frame.png = image.starts_with(pngSignature);
        // The size comes from the frame's own header; the width and height bytes of the directory
        // entry are not consulted.
        auto size = frame.png ? pngSize(image) : bitmapHeaderSize(image, 0, true);
        if (!size) {
            frames.emplace_back();
            continue;
        }
        frame.size = *size;
        frames.push_back(frame);
    }
    return frames;
}

// Expects a frame that readIcoDirectory made from these same bytes, since its ranges are not
// checked again. The first four bytes are copied, so a cursor file stays a cursor file.
std::string singleFrameIcon(std::string_view bytes, const IcoFrame& frame) {
    std::string out(bytes.substr(0, 4));
    out += std::string_view("\x01\x00", 2);
    // The entry's last four bytes are the offset, replaced by 22 (6 for the header, 16 for the one
    // entry), written lowest byte first.
    std::string entry(frame.entry.substr(0, 12));
    std::uint32_t offset = icoHeaderSize + icoEntrySize;
    for (int b = 0; b < 4; ++b) entry += static_cast<char>((offset >> (8 * b)) & 0xFF);
    out += entry;
    out += bytes.substr(frame.offset, frame.length);
    return out;
}

bool isUsableFrame(const std::optional<PixelSize>& size) {
    if (!size) return false;
    if (size->width < 1 || size->width > largestFrameSide || size->height < 1 ||
        size->height > largestFrameSide)
        return false;
    // With both sides at most 16,384 the product fits even a 32-bit long. 16,384x1,024 just
    // passes, 16,384x1,025 does not.
    return size->width * size->height <= largestFrameArea;
}

std::optional<std::size_t> chooseIconFrame(const std::vector<std::optional<PixelSize>>& frames) {
    std::optional<std::size_t> chosen;
    long best = 0;
    for (std::size_t i = 0; i < frames.size() && i < maximumIconFrames; ++i) {
        if (!isUsableFrame(frames[i])) continue;
        // Frames of 16, 48, 256 and 128 pixels square score 16, 48, 128 and 128, so the 256 one is
        // chosen: the last only ties.
        long score = std::min({frames[i]->width, frames[i]->height, iconPixelSize});
        if (!chosen || score > best) {
            chosen = i;
            best = score;
        }
    }
    return chosen;
}

PixelSize thumbnailSize(PixelSize size) {
    long longer = std::max(size.width, size.height);
    if (longer <= iconPixelSize) return size;
    // Adding half the divisor rounds to the nearest: 300x200 becomes 128x85. The floor of 1 keeps
    // thin images visible, as 1000x2 would otherwise get a height of 0.
    auto scaled = [&](long side) { return std::max(1L, (side * iconPixelSize + longer / 2) / longer); };
    return PixelSize{scaled(size.width), scaled(size.height)};
}

}  // namespace mirl
