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
    GErrorHandle failure(error);
    return GObjectRef<GdkTexture>::adopt(texture);
}

}  // namespace mirl
