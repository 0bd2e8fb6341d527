/*
 * Turns favicon bytes into a straight RGBA image, or into nothing. `decodeFavicon` picks the path
 * from the sniffed format: raster files go through a gdk-pixbuf loader, an ICO first has one frame
 * chosen, and bytes that no raster path could decode are tried as SVG. An SVG has to pass a text
 * check before librsvg draws it through cairo. Both paths end in `rejectingBlank`, so a fully
 * transparent picture counts as none. The compiled patterns and the SVG library are made at first
 * use and kept for later calls.
 */
#include "core/sites/FaviconDecoding.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "core/base/GLibHandle.h"
#include "core/base/Text.h"
#include "core/sites/IconFrames.h"
#include "core/sites/SvgLibrary.h"

namespace mirl {

namespace {

template <class T>
using GObjectPtr = GLibHandle<T, g_object_unref>;

struct CairoSurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoFree {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

const char* loaderName(ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return "png";
        case ImageFormat::jpeg:
            return "jpeg";
        case ImageFormat::gif:
            return "gif";
        case ImageFormat::bmp:
            return "bmp";
        case ImageFormat::webp:
            return "webp";
        case ImageFormat::ico:
            return "ico";
        // Null makes `decodeRaster` give up before it creates a loader.
        case ImageFormat::unknown:
            return nullptr;
    }
    return nullptr;
}

// What a loader reports while it decodes: the size before it allocates anything, so an
// unusable frame stops it there, and the rows it has filled, so a file cut short is told
// apart from a whole one.
struct LoadProgress {
    bool refused = false;
    // The start values describe no rows at all: if no update ever arrives, `top` is still above 0
    // and the picture is refused.
    int top = std::numeric_limits<int>::max();
    int bottom = 0;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    if (isUsableFrame(PixelSize{width, height})) return;
    static_cast<LoadProgress*>(data)->refused = true;
    // The callback can't return a failure, so it asks for a picture of 0 by 0 to stop the loader.
    // `refused` makes `decodeRaster` give nothing whatever the loader makes of that.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Rows may arrive in several parts, of which only the outer bounds are kept: rows 0 to 9 and then
// 10 to 15 give top 0 and bottom 16, which covers a picture 16 high.
void onAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
    auto* progress = static_cast<LoadProgress*>(data);
    progress->top = std::min(progress->top, y);
    progress->bottom = std::max(progress->bottom, y + height);
}

std::optional<IconImage> imageOfPixbuf(GdkPixbuf* pixbuf) {
    // The pixbuf is null when scaling in `decodeRaster` could not get memory. The copy below reads
    // one byte per channel, so other layouts are refused.
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return std::nullopt;
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (channels != (alpha ? 4 : 3)) return std::nullopt;
    IconImage image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    // Pixbuf rows may be padded: five pixels of three channels fill 15 bytes, yet the next row can
    // start at 16. Input rows are therefore found by stride, while the output is packed without
    // gaps.
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        const guint8* row = pixels + static_cast<std::size_t>(y) * stride;
        std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x) {
            out[x * 4 + 0] = row[x * channels + 0];
            out[x * 4 + 1] = row[x * channels + 1];
            out[x * 4 + 2] = row[x * channels + 2];
            out[x * 4 + 3] = alpha ? row[x * channels + 3] : 255;
        }
    }
    return image;
}

}  // namespace

std::optional<IconImage> decodeRaster(std::string_view bytes, ImageFormat format) {
    const char* name = loaderName(format);
    if (!name) return std::nullopt;
    GError* rawError = nullptr;
    // The loader is asked for by name so that gdk-pixbuf doesn't guess the format again. It is
    // null when no such loader is installed.
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(name, &rawError));
    // Takes over the error, if there is one, so it is freed on every way out.
    GErrorHandle error(rawError);
    if (!loader) return std::nullopt;
    LoadProgress progress;
    // Connected before the first write, since both signals can fire during it.
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &progress);
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(onAreaUpdated), &progress);
    bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                           bytes.size(), nullptr);
    // Closing is needed in every case; a loader that failed reports it again here.
    bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed || progress.refused) return std::nullopt;
    // This pixbuf belongs to the loader and is not released here; the oriented one below is a
    // reference of its own.
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    // A file cut short leaves rows the loader never filled.
    if (!decoded || progress.top > 0 || progress.bottom < gdk_pixbuf_get_height(decoded)) return std::nullopt;
    GObjectPtr<GdkPixbuf> oriented(gdk_pixbuf_apply_embedded_orientation(decoded));
    if (!oriented) return std::nullopt;
    // Measured after orienting, because a quarter turn swaps width and height.
    PixelSize size{gdk_pixbuf_get_width(oriented.get()), gdk_pixbuf_get_height(oriented.get())};
    PixelSize thumbnail = thumbnailSize(size);
    if (thumbnail != size) {
        // The scaled copy is made before `reset` lets go of the old pixbuf, so its pixels are
        // still there to read.
        oriented.reset(gdk_pixbuf_scale_simple(oriented.get(), static_cast<int>(thumbnail.width),
                                               static_cast<int>(thumbnail.height), GDK_INTERP_BILINEAR));
    }
    return imageOfPixbuf(oriented.get());
}

namespace {

std::optional<IconImage> decodeIcoFrame(std::string_view bytes) {
    auto frames = readIcoDirectory(bytes);
    if (!frames) return std::nullopt;
    std::vector<std::optional<PixelSize>> sizes;
    // An unusable entry keeps its place as an empty size, so the index chosen from `sizes` is also
    // valid in `frames`.
    for (const auto& frame : *frames) sizes.push_back(frame ? std::optional(frame->size) : std::nullopt);
    auto chosen = chooseIconFrame(sizes);
    if (!chosen) return std::nullopt;
    // Relies on `chooseIconFrame` never choosing an empty size, since the entry is dereferenced
    // unchecked.
    const IcoFrame& frame = *(*frames)[*chosen];
    if (frame.png) return decodeRaster(bytes.substr(frame.offset, frame.length), ImageFormat::png);
    // The icon loader picks a frame of its own; given a file of the chosen one, it decodes that.
    return decodeRaster(singleFrameIcon(bytes, frame), ImageFormat::ico);
}

// The caller owns the result; `isRestrictedSVG` keeps its patterns for the life of the program.
const icu::RegexPattern* compiledPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexPattern* compiled =
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, status);
    if (U_FAILURE(status)) {
        delete compiled;
        return nullptr;
    }
    return compiled;
}

bool matches(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    // A matcher carries the state of one search, so each call makes its own over the shared
    // pattern. It refers to `text` without copying it.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status)) return false;
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::optional<IconImage> imageOfSurface(cairo_surface_t* surface) {
    // Cairo may still hold back drawing; flushing completes it before the pixels are read
    // directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data) return std::nullopt;
    IconImage image;
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x) {
            // Premultiplied ARGB in native byte order, turned into straight RGBA.
            std::uint32_t pixel = row[x];
            std::uint32_t a = pixel >> 24;
            // Undoes the multiplication by alpha, and adding `a / 2` rounds to the nearest value:
            // for alpha 128 and colour 64, (16320 + 64) / 128 gives 128. Alpha 0 would divide by
            // zero and gives 0 instead, and the minimum catches a colour larger than its alpha,
            // which would not fit in a byte.
            auto straight = [a](std::uint32_t c) {
                return static_cast<std::uint8_t>(
                    a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
            };
            out[x * 4 + 0] = straight((pixel >> 16) & 0xFF);
            out[x * 4 + 1] = straight((pixel >> 8) & 0xFF);
            out[x * 4 + 2] = straight(pixel & 0xFF);
            out[x * 4 + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

}  // namespace

std::optional<IconImage> rejectingBlank(IconImage image) {
    // Index 3 is the first pixel's alpha. One pixel that is not fully transparent is enough, and
    // an image without pixels counts as blank.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4)
        if (image.rgba[i] != 0) return image;
    return std::nullopt;
}

std::optional<IconImage> decodeFavicon(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > largestIconBytes) return std::nullopt;
    ImageFormat format = sniffImageFormat(bytes);
    // SVG is text without a signature of its own, so unknown bytes are tried as SVG.
    if (format == ImageFormat::unknown) return rasterizedSVG(bytes);
    std::optional<IconImage> thumbnail;
    // The frames of an ICO are measured one by one in `decodeIcoFrame`. The other formats have to
    // declare a usable size before a loader is created for them.
    if (format == ImageFormat::ico) {
        thumbnail = decodeIcoFrame(bytes);
    } else if (isUsableFrame(declaredPixelSize(bytes)) && !isCutShortWebP(bytes)) {
        thumbnail = decodeRaster(bytes, format);
    }
    // A picture that decoded but is blank ends here with none; only a failed decoding goes on to
    // the SVG attempt.
    if (thumbnail) return rejectingBlank(std::move(*thumbnail));
    return rasterizedSVG(bytes);
}

bool isRestrictedSVG(std::string_view bytes) {
    // The size is tested first, so oversized input is neither validated nor converted to UTF-16.
    if (bytes.size() > largestSVGBytes || !isValidUtf8(bytes)) return false;
    static const icu::RegexPattern* const element = compiledPattern(R"(<svg[\s>])");
    // The two literals form one pattern. A link may only point into the same document: `href="#a"`
    // passes and `href="a.png"` is refused. Backslashes and numeric character references are
    // refused outright because they can spell a refused word in another form, and an animation of
    // `href` because it could set a link after this check.
    static const icu::RegexPattern* const refused = compiledPattern(
        R"(<!DOCTYPE|<!ENTITY|<script|<foreignObject|@import|(?:href|src)\s*=\s*["'](?!#)|url\(\s*["']?(?!#))"
        R"(|\\|&#|attributeName\s*=\s*["']\s*(?:xlink:)?href)");
    // If either pattern failed to compile, every SVG is refused.
    if (!element || !refused) return false;
    auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    return matches(element, text) && !matches(refused, text);
}

std::optional<IconImage> rasterizedSVG(std::string_view bytes) {
    // `renderSVG` doesn't look at the content itself, so the check has to come before it.
    if (!isRestrictedSVG(bytes)) return std::nullopt;
    auto image = renderSVG(bytes);
    if (!image) return std::nullopt;
    return rejectingBlank(std::move(*image));
}

namespace {

// librsvg, loaded at the first SVG icon; none when its module can't be loaded (said once).
const SvgLibrary* svgLibrary() {
    // The static keeps a failure's null too, so later icons don't try to load the module again.
    static const SvgLibrary* const library = []() -> const SvgLibrary* {
        try {
            return &featureModule<SvgLibrary>("svg", "SVG icons");
        } catch (const FeatureUnavailable& missing) {
            std::cerr << "mirl: " << missing.what() << "\n";
            return nullptr;
        }
    }();
    return library;
}

}  // namespace

std::optional<IconImage> renderSVG(std::string_view bytes) {
    const SvgLibrary* svg = svgLibrary();
    if (!svg) return std::nullopt;
    GError* rawError = nullptr;
    // From memory and without a base file: references to other documents can't resolve.
    GObjectPtr<RsvgHandle> handle(
        svg->rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &rawError));
    GErrorHandle error(rawError);
    if (!handle) return std::nullopt;
    double width = 0;
    double height = 0;
    // Fails when the size can't be expressed in pixels, as with percentages. The view box then
    // supplies the proportions, and without one there is nothing to scale by.
    if (!svg->rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
        gboolean hasViewBox = FALSE;
        RsvgRectangle viewBox{};
        svg->rsvg_handle_get_intrinsic_dimensions(handle.get(), nullptr, nullptr, nullptr, nullptr, &hasViewBox,
                                             &viewBox);
        if (!hasViewBox) return std::nullopt;
        width = viewBox.width;
        height = viewBox.height;
    }
    // Written as a negation so that a size that is not a number is refused as well; zero never
    // reaches the divisions below.
    if (!(width > 0 && width <= largestFrameSide && height > 0 && height <= largestFrameSide))
        return std::nullopt;

    const double side = iconPixelSize;
    // A new image surface starts out fully transparent, so whatever the drawing leaves untouched
    // stays clear.
    std::unique_ptr<cairo_surface_t, CairoSurfaceFree> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iconPixelSize, iconPixelSize));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    std::unique_ptr<cairo_t, CairoFree> cairo(cairo_create(surface.get()));
    // The smaller ratio fits the whole picture into the square, and the viewport centres it. A
    // picture twice as wide as high fills the full width and half the height, starting a quarter
    // of the side from the top.
    double scale = std::min(side / width, side / height);
    RsvgRectangle viewport{(side - width * scale) / 2, (side - height * scale) / 2, width * scale,
                           height * scale};
    GError* renderError = nullptr;
    bool rendered = svg->rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, &renderError);
    GErrorHandle renderFailure(renderError);
    if (!rendered) return std::nullopt;
    cairo.reset();
    // The pixels are copied out here, before the surface is freed on return.
    return imageOfSurface(surface.get());
}

}  // namespace mirl
