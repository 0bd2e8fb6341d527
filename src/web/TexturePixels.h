#pragma once

#include <gdk/gdk.h>

#include <vector>

namespace mirl {

// The pixels of a texture in Cairo's ARGB32 layout (premultiplied, native byte order), so that
// scaling can run off the main thread on memory nobody else touches.
struct TexturePixels {
    int width = 0, height = 0, stride = 0;
    std::vector<unsigned char> data;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Copies a texture's pixels; main thread (a texture may live on the GPU).
TexturePixels downloadTexture(GdkTexture* texture);

// The `bandWidth` × `bandHeight` pixels at the top-left of `source`, scaled to `width` ×
// `height`. Any thread.
TexturePixels scalePixels(const TexturePixels& source, int bandWidth, int bandHeight, int width, int height);

// A texture of these pixels; main thread.
GdkTexture* textureFromPixels(TexturePixels pixels);

}  // namespace mirl
