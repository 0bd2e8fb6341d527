/*
 * Turns stored group and page data into what GTK draws: a preset index into an opaque colour, and
 * raw page pixels into a texture.
 */
#include "gui/sidebar/GroupStyles.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "core/base/GLibHandle.h"
#include "core/base/Resources.h"
#include "core/profiles/ProfileTint.h"
#include "core/sidebar/TabRowLook.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

void installGroupStyles() { installStyleSheet("css/groups.css"); }

Gdk::RGBA groupColor(std::int64_t index) {
    const auto color = presetColor(index);
    return Gdk::RGBA(static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue));
}

Glib::RefPtr<Gdk::Texture> snapshotTexture(const std::shared_ptr<const PageSnapshot>& snapshot) {
    // An empty result makes the hover card hide its picture. A 200 by 100 picture needs 80000
    // bytes; the cast widens the product before it can overflow an int.
    if (!snapshot || snapshot->width <= 0 || snapshot->height <= 0 ||
        snapshot->rgba.size() < static_cast<std::size_t>(snapshot->width) * snapshot->height * 4)
        return {};
    // g_bytes_new copies the pixels, so the texture doesn't depend on the snapshot staying alive.
    GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(snapshot->rgba.data(), snapshot->rgba.size()));
    auto* texture =
        gdk_memory_texture_new(snapshot->width, snapshot->height, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED,
                               bytes.get(), static_cast<gsize>(snapshot->width) * 4);
    // The wrapper takes over the new texture's only reference, so nothing is released here.
    return Glib::wrap(texture);
}

}  // namespace mirl
