/*
 * Shows a site's icon at a fixed square size, with a globe child standing in while there is no
 * image. A new address and a changed profile both lead to load(), which works out a key for the
 * wanted icon and stops there if that key is already loaded. Otherwise it cancels the running
 * request, puts the globe back and asks the provider again. The answer becomes a texture, which
 * the snapshot draws in place of the globe. release() cancels the request and detaches the globe.
 */
#include "gui/sites/WebsiteIcon.h"

#include <gdkmm/memorytexture.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/icons/MirlIcon.h"
#include "core/sites/WebsiteIconLoad.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/TextureDrawing.h"

namespace mirl {

WebsiteIcon::WebsiteIcon(FaviconProvider& favicons, const WindowContext& window, int size,
                         WebsiteIconPlace place)
    : WebsiteIcon(
          favicons,
          [&window] {
              // Read anew at each load, so a window that has switched profiles is followed; an id
              // with no profile behind it counts as not private.
              const auto* profile = window.application.profile(window.selectedProfileID.get());
              return Profile{window.selectedProfileID.get(), profile && profile->privateMode};
          },
          size, place) {}

WebsiteIcon::WebsiteIcon(FaviconProvider& favicons, std::function<Profile()> profile, int size,
                         WebsiteIconPlace place)
    : favicons_(favicons), profile_(std::move(profile)), size_(size), place_(place) {
    set_can_target(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(*this);
    globe_ = std::make_unique<TarnveldIcon>(MirlIcon::globe, size);
    globe_->add_css_class("dim-label");
    globe_->set_parent(*this);
    load();
}

// Defined here, where TarnveldIcon is complete: the header only forward-declares it, and the
// unique_ptr needs the full type to delete the globe.
WebsiteIcon::~WebsiteIcon() = default;

void WebsiteIcon::release() {
    request_.cancel();
    globe_->unparent();
}

void WebsiteIcon::setAddress(std::optional<Url> url) {
    url_ = std::move(url);
    load();
}

void WebsiteIcon::profileChanged() { load(); }

void WebsiteIcon::load() {
    const Profile profile = profile_();
    auto next = websiteIconLoad(url_, profile.id, profile.privateMode, place_);
    // An unchanged key keeps the image or the running request. The generation test lets the first
    // load through, even if its key equals the one key_ starts with.
    if (next.key == key_ && generation_ > 0) return;
    key_ = next.key;
    request_.cancel();
    // Raised before the request, so the callback captures its own load's number: once load 2 has
    // begun, an answer carrying 1 is dropped.
    const unsigned generation = ++generation_;
    image_.reset();
    globe_->set_visible(true);
    queue_draw();
    if (!next.page) return;
    request_ =
        favicons_.icon(*next.page, next.profileID, next.lookup, [this, generation](IconImageRef image) {
            if (generation != generation_) return;
            request_ = {};
            // An empty answer stands too: the globe stays.
            if (image && image->width > 0 && image->height > 0) {
                // The bytes are copied, so the texture doesn't depend on the answer's pixels
                // staying alive.
                auto bytes = Glib::Bytes::create(image->rgba.data(), image->rgba.size());
                image_ = Gdk::MemoryTexture::create(image->width, image->height,
                                                    Gdk::MemoryTexture::Format::R8G8B8A8, bytes,
                                                    static_cast<gsize>(image->width) * 4);
            }
            globe_->set_visible(!image_);
            queue_draw();
        });
}

void WebsiteIcon::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                int& naturalBaseline) const {
    minimum = natural = size_;
    minimumBaseline = naturalBaseline = -1;
}

void WebsiteIcon::size_allocate_vfunc(int width, int height, int baseline) {
    globe_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void WebsiteIcon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!image_) {
        snapshot_child(*globe_, snapshot);
        return;
    }
    // Fitted into the square, centred, its corners rounded.
    const double width = get_width(), height = get_height();
    // The smaller ratio fits both sides: a 64 by 32 image in a 16 by 16 widget is scaled by 0.25
    // to 16 by 8, with 4 left above and below.
    const double scale = std::min(width / image_->get_width(), height / image_->get_height());
    const float drawnWidth = static_cast<float>(image_->get_width() * scale);
    const float drawnHeight = static_cast<float>(image_->get_height() * scale);
    graphene_rect_t area =
        GRAPHENE_RECT_INIT(static_cast<float>((width - drawnWidth) / 2),
                           static_cast<float>((height - drawnHeight) / 2), drawnWidth, drawnHeight);
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &area, static_cast<float>(websiteIconCornerRadius(size_)));
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &clip);
    appendTexture(snapshot->gobj(), image_->gobj(), area);
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace mirl
