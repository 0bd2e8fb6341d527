/*
 * Moves pixels between GDK textures and plain memory, and scales them there with Cairo. The usual
 * path is `downloadTexture`, `scalePixels`, then `textureFromPixels`, with each buffer owned by
 * its own value. Empty input gives an empty result or a null texture.
 */
#include "web/TexturePixels.h"

#include <cairo.h>

#include <algorithm>

#include "core/base/GLibHandle.h"

namespace mirl {

TexturePixels downloadTexture(GdkTexture* texture) {
    TexturePixels pixels;
    if (!texture) return pixels;
    pixels.width = gdk_texture_get_width(texture);
    pixels.height = gdk_texture_get_height(texture);
    if (pixels.empty()) return {};
    // Cairo sets the row length, as its surfaces refuse other strides: 100 pixels of 4 bytes make
    // 400.
    pixels.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width);
    pixels.data.resize(static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height));
    gdk_texture_download(texture, pixels.data.data(), static_cast<gsize>(pixels.stride));
    return pixels;
}

TexturePixels scalePixels(const TexturePixels& source, int bandWidth, int bandHeight, int width, int height) {
    if (source.empty() || width <= 0 || height <= 0) return {};
    // The early return guarantees a source of at least 1 × 1, so the clamp's bounds are in order.
    // A band of 2000 on a source 1500 wide becomes 1500.
    bandWidth = std::clamp(bandWidth, 1, source.width);
    bandHeight = std::clamp(bandHeight, 1, source.height);
    TexturePixels out;
    out.width = width;
    out.height = height;
    out.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    out.data.assign(static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(height), 0);
    // Cairo only reads the source here, whatever its pointer type says.
    cairo_surface_t* from = cairo_image_surface_create_for_data(const_cast<unsigned char*>(source.data.data()),
                                                                CAIRO_FORMAT_ARGB32, source.width, source.height,
                                                                source.stride);
    cairo_surface_t* to =
        cairo_image_surface_create_for_data(out.data.data(), CAIRO_FORMAT_ARGB32, width, height, out.stride);
    cairo_t* cr = cairo_create(to);
    // Drawing below is in source pixels: an 800 × 600 band for a 400 × 300 result is scaled by 0.5
    // both ways.
    cairo_scale(cr, static_cast<double>(width) / bandWidth, static_cast<double>(height) / bandHeight);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, bandWidth, bandHeight);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(to);
    // Both surfaces borrow their vectors' memory, so they go before `out` is handed back.
    cairo_surface_destroy(to);
    cairo_surface_destroy(from);
    return out;
}

GdkTexture* textureFromPixels(TexturePixels pixels) {
    if (pixels.empty()) return nullptr;
    // The vector moves to the heap so that the texture can use its bytes without a copy; it is
    // deleted when the last reference to the `GBytes` goes.
    auto* owned = new std::vector<unsigned char>(std::move(pixels.data));
    GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer data) { delete static_cast<std::vector<unsigned char>*>(data); }, owned));
    return gdk_memory_texture_new(pixels.width, pixels.height, GDK_MEMORY_DEFAULT, bytes.get(),
                                  static_cast<gsize>(pixels.stride));
}

}  // namespace mirl
