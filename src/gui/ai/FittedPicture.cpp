/*
 * Decodes stored image bytes into a texture and paints that texture scaled to the room its widget
 * gets. One sizing function, fittedPictureSize, answers both the layout request and the drawing,
 * so the space asked for and the picture painted follow the same rule. A widget without a texture
 * asks for no room and draws nothing.
 */
#include "gui/ai/FittedPicture.h"

#include <gtkmm/snapshot.h>

#include <cmath>

#include "core/ai/PageEvidencePresentation.h"
#include "core/base/GLibHandle.h"
#include "gui/ui/TextureDrawing.h"

namespace mirl {

Glib::RefPtr<Gdk::Texture> decodedTexture(const Bytes& data) {
    if (data.value.empty()) return {};
    // g_bytes_new copies the data, so the texture doesn't depend on the caller's buffer staying
    // alive.
    GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(data.value.data(), data.value.size()));
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_bytes(bytes.get(), &error);
    // A failed decode is reported through the empty result alone; the error still has to be freed
    // here.
    if (error) g_error_free(error);
    return texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>();
}

FittedPicture::FittedPicture(Glib::RefPtr<Gdk::Texture> texture, double maximumHeight)
    : texture_(std::move(texture)), maximumHeight_(maximumHeight) {
    set_halign(Gtk::Align::START);
    set_overflow(Gtk::Overflow::HIDDEN);
}

Gtk::SizeRequestMode FittedPicture::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void FittedPicture::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    // -1 tells GTK that the picture has no baseline to align text with.
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (!texture_) return;
    const double width = texture_->get_width(), height = texture_->get_height();
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // It may shrink to nothing; it asks for the width it has at its height cap.
        natural = static_cast<int>(std::ceil(fittedPictureSize(width, height, width, maximumHeight_).width));
        return;
    }
    // GTK passes -1 when it has no width in mind; the texture's own width stands in then.
    const double offered = forSize >= 0 ? forSize : width;
    // Minimum equals natural so a parent can't squeeze the picture below its fitted height.
    // Rounding up keeps a fractional last row inside the widget: 120.3 asks for 121.
    minimum = natural =
        static_cast<int>(std::ceil(fittedPictureSize(width, height, offered, maximumHeight_).height));
}

void FittedPicture::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!texture_) return;
    // The allocated height also limits the size, so a widget given less than its cap shrinks the
    // picture instead of cutting off its lower part.
    const PictureSize size = fittedPictureSize(texture_->get_width(), texture_->get_height(), get_width(),
                                               std::min<double>(maximumHeight_, get_height()));
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(size.width), static_cast<float>(size.height));
    appendTexture(snapshot->gobj(), texture_->gobj(), bounds);
}

}  // namespace mirl
