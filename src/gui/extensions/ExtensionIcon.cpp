/*
 * Turns extension icons, either image files or raw pixels, into GDK textures. Both functions
 * return an empty handle for unusable input.
 */
#include "gui/extensions/ExtensionIcon.h"

#include "platform/GLibHandle.h"
#include "web/extensions/ExtensionScheme.h"

namespace mirl {

GObjectRef<GdkTexture> readExtensionIcon(const std::filesystem::path& folder, const std::string& path) {
    auto bytes = ExtensionScheme::readFile(folder, path);
    if (!bytes) return {};
    auto data = GLibHandle<GBytes, g_bytes_unref>(g_bytes_new(bytes->data(), bytes->size()));
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_bytes(data.get(), &error);
    // Takes over a decoding error so that it is freed; the texture is null then and the result
    // empty.
    GErrorHandle failure(error);
    return GObjectRef<GdkTexture>::adopt(texture);
}

GObjectRef<GdkTexture> extensionIconTexture(const ActionIconImage& image) {
    const auto stride = static_cast<gsize>(image.width) * 4;
    // The buffer must match the dimensions exactly: 16 by 16 needs a stride of 64 and 1024 bytes.
    // The bytes are copied, so the texture doesn't depend on the image.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != stride * image.height) return {};
    auto data = GLibHandle<GBytes, g_bytes_unref>(g_bytes_new(image.rgba.data(), image.rgba.size()));
    return GObjectRef<GdkTexture>::adopt(
        gdk_memory_texture_new(image.width, image.height, GDK_MEMORY_R8G8B8A8, data.get(), stride));
}

}  // namespace mirl
