#include "gui/start/StartPageBackground.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/profiles/ProfileTint.h"
#include "core/start/StartBackgroundColors.h"
#include "core/start/StartPageSnapshot.h"
#include "core/ui/ChromePalette.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

namespace {

Gdk::RGBA rgba(const RgbaColor& color) {
    Gdk::RGBA out;
    out.set_rgba(color.red, color.green, color.blue, color.alpha);
    return out;
}

}  // namespace

StartBackgroundCache& sharedStartBackgroundCache(WindowContext& window) {
    // One cache per application: its queues are the application's, which a later application
    // in the same process (as in the tests) does not share.
    static std::unique_ptr<StartBackgroundCache> cache;
    static const void* owner = nullptr;
    auto& environment = window.application.environment();
    if (!cache || owner != &environment.mainQueue) {
        cache = std::make_unique<StartBackgroundCache>(environment.mainQueue, environment.background);
        owner = &environment.mainQueue;
    }
    return *cache;
}

StartPageBackground::StartPageBackground(WindowContext& window) : window_(window) {
    set_name("start-page-background");
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
}

void StartPageBackground::setPicture(std::shared_ptr<const StartBackgroundPicture> picture) {
    if (picture == picture_) return;
    picture_ = std::move(picture);
    texture_.reset();
    if (picture_ && picture_->pixbuf) {
        auto pixbuf = Glib::wrap(picture_->pixbuf.get(), true);
        texture_ = Gdk::Texture::create_for_pixbuf(pixbuf);
    }
    queue_draw();
}

void StartPageBackground::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    if (width <= 0 || height <= 0) return;
    const Profile& profile = window_.profileRecord(window_.selectedProfileID.get());
    // The window's own scheme: a private or themed window may differ from the desktop's.
    const bool dark = windowDrawsDark(window_);
    const RgbaColor windowColor = dark ? greyColor(0.14) : greyColor(0.97);
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    snapshot->push_opacity(startBackgroundOpacity(profileWindowTransparency(profile), false));
    const auto background = profile.personalization.value_or(Personalization{}).background;
    auto name = startBackgroundFileName(background);
    showsPicture_ = !profile.privateMode && texture_ && name;
    if (showsPicture_) {
        // Cover the page keeping the aspect ratio, cropped at the edges.
        const double scale = std::max(width / picture_->width, height / picture_->height);
        const float w = static_cast<float>(picture_->width * scale),
                    h = static_cast<float>(picture_->height * scale);
        gtk_snapshot_push_clip(snapshot->gobj(), &bounds);
        graphene_rect_t placed = GRAPHENE_RECT_INIT((width - w) / 2, (height - h) / 2, w, h);
        gtk_snapshot_append_texture(snapshot->gobj(), texture_->gobj(), &placed);
        gtk_snapshot_pop(snapshot->gobj());
        auto veil = windowColor;
        veil.alpha = startPictureVeilOpacity(dark);
        gtk_snapshot_append_color(snapshot->gobj(), rgba(veil).gobj(), &bounds);
    } else {
        auto colors = startBackgroundColors(profile, dark, windowColor);
        gtk_snapshot_append_color(snapshot->gobj(), rgba(colors.underlay).gobj(), &bounds);
        std::vector<GskColorStop> stops = {{0, rgba(colors.leading).gobj()[0]},
                                           {1, rgba(colors.trailing).gobj()[0]}};
        graphene_point_t start{0, 0}, end{width, height};
        gtk_snapshot_append_linear_gradient(snapshot->gobj(), &bounds, &start, &end, stops.data(),
                                            stops.size());
    }
    snapshot->pop();
}

}  // namespace mirl
