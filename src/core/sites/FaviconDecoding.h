#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/sites/IconFrames.h"
#include "core/sites/IconImage.h"

namespace mirl {

// Turning the bytes of a candidate icon into one image of at most 128 pixels on its longer side.
// Raster formats (PNG, JPEG, GIF, BMP, WebP, and icon files, whose frame is chosen here) go
// through gdk-pixbuf, each by its own loader and no other; everything else is tried as a
// restricted SVG, rendered by librsvg from memory with no base address. Safe to call from any
// thread.

constexpr std::size_t largestIconBytes = 1'000'000;
constexpr std::size_t largestSVGBytes = 128'000;

// The image, or none: empty or oversized bytes, no usable frame, a decoding failure, or an image
// whose every pixel is fully transparent. A raster image that decodes to a blank picture gives
// none without an SVG attempt.
std::optional<IconImage> decodeFavicon(std::string_view bytes);

// One raster image through the loader of its format and no other, as a thumbnail of at most
// 128 pixels on its longer side; none on any failure, also when the size the loader reports
// is not a usable frame (it stops before allocating the pixels).
std::optional<IconImage> decodeRaster(std::string_view bytes, ImageFormat format);

// The image itself unless all of its pixels are fully transparent.
std::optional<IconImage> rejectingBlank(IconImage image);

// Whether SVG text may be rendered: at most 128,000 bytes of UTF-8 that hold an "<svg" element
// and refer to nothing outside themselves. Refused (letter case ignored): document type and
// entity declarations, script and foreign-object elements, style imports, href and src values
// other than a "#" fragment, url() other than a fragment, any backslash (a CSS escape could
// spell "url(" or "@import"), any numeric character reference (one could spell them too), and
// animations of an href.
bool isRestrictedSVG(std::string_view bytes);

// The SVG path: the checks above, then rendering into 128 × 128 pixels, scaled to fit and
// centred, refusing a blank result.
std::optional<IconImage> rasterizedSVG(std::string_view bytes);

// Renders SVG bytes into 128 × 128 pixels without the checks: from memory, with no base
// address, so librsvg loads no other file or address. None when librsvg (loaded at the first
// call) is missing or can't read the bytes, or the picture’s size is not above 0 and at most
// 16,384 points in both directions.
std::optional<IconImage> renderSVG(std::string_view bytes);

}  // namespace mirl
