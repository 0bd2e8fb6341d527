/*
 * Shows decoded RGBA pixels as a small widget that ignores the pointer. makeSiteIconView rejects
 * empty images and builds the texture, which the widget then scales and centres each time it is
 * drawn.
 */
#include "gui/sites/SiteIconView.h"
#include "gui/ui/TextureDrawing.h"

#include <gdkmm/memorytexture.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace mirl {

namespace {

class SiteIconView : public Gtk::Widget {
public:
    SiteIconView(Glib::RefPtr<Gdk::Texture> texture, int size) : texture_(std::move(texture)), size_(size) {
        add_css_class("mirl-site-icon");
        set_valign(Gtk::Align::CENTER);
        set_halign(Gtk::Align::CENTER);
        set_can_target(false);
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        // Minimum and natural are equal in both orientations, so the view asks for a fixed square;
        // -1 reports no baseline.
        minimum = natural = size_;
        minimumBaseline = naturalBaseline = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double width = get_width(), height = get_height();
        // The smaller ratio fits the whole image without distortion. A 64 × 32 texture in a 16 ×
        // 16 view gets 0.25, is drawn 16 × 8 and starts 4 points down.
        const double scale = std::min(width / texture_->get_width(), height / texture_->get_height());
        const double drawnWidth = texture_->get_width() * scale, drawnHeight = texture_->get_height() * scale;
        graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>((width - drawnWidth) / 2),
                                                  static_cast<float>((height - drawnHeight) / 2),
                                                  static_cast<float>(drawnWidth), static_cast<float>(drawnHeight));
        appendTexture(snapshot->gobj(), texture_->gobj(), area);
    }

private:
    Glib::RefPtr<Gdk::Texture> texture_;
    int size_;
};

}  // namespace

Gtk::Widget* makeSiteIconView(const IconImage& image, int size) {
    if (image.width <= 0 || image.height <= 0) return nullptr;
    // Bytes copies the pixels, so the texture does not depend on `image` after the call.
    auto bytes = Glib::Bytes::create(image.rgba.data(), image.rgba.size());
    // The stride is four bytes per pixel with no padding between rows, so `rgba` must hold width ×
    // height × 4 bytes.
    auto texture = Gdk::MemoryTexture::create(image.width, image.height, Gdk::MemoryTexture::Format::R8G8B8A8, bytes,
                                              static_cast<gsize>(image.width) * 4);
    return Gtk::make_managed<SiteIconView>(texture, size);
}

}  // namespace mirl
