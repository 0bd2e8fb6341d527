/*
 * Paints the ground of the start page: the profile's picture, scaled to cover the page under a
 * veil of the window colour, or else an underlay with a diagonal gradient. For the gradient a
 * snapshot first looks for a kept drawing of the same size and colours. If there is none, it
 * builds the gradient from render nodes for this frame and leaves an idle task to make the kept
 * one for later frames. Kept grounds lie in one list for the whole process, so pages that look
 * alike can share them, while ground_ holds the one a widget uses now.
 */
#include "gui/start/StartPageBackground.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <vector>

#include "core/profiles/ProfileTint.h"
#include "core/start/StartBackgroundColors.h"
#include "core/start/StartPageSnapshot.h"
#include "core/ui/ChromePalette.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/ui/KeptPicture.h"
#include "gui/ui/WindowRedraws.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

namespace {

Gdk::RGBA rgba(const RgbaColor& color) {
    Gdk::RGBA out;
    out.set_rgba(color.red, color.green, color.blue, color.alpha);
    return out;
}

RgbaColor windowColor(bool dark) { return dark ? greyColor(0.14) : greyColor(0.97); }

// The underlay and the gradient over it, with the calls the cairo renderer makes for a colour
// node and a linear gradient node, so the picture is the one it would draw.
void drawGround(cairo_t* cr, int width, int height, const StartBackgroundColors& colors) {
    gdk_cairo_set_source_rgba(cr, rgba(colors.underlay).gobj());
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    // Runs from the top left corner to the bottom right one, like the gradient node in
    // snapshot_vfunc. The two must stay alike, or the page would visibly change when the kept
    // picture takes over.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
    const Gdk::RGBA leading = rgba(colors.leading), trailing = rgba(colors.trailing);
    cairo_pattern_add_color_stop_rgba(gradient, 0, leading.get_red(), leading.get_green(), leading.get_blue(),
                                      leading.get_alpha());
    cairo_pattern_add_color_stop_rgba(gradient, 1, trailing.get_red(), trailing.get_green(),
                                      trailing.get_blue(), trailing.get_alpha());
    cairo_set_source(cr, gradient);
    // The context took its own reference when the pattern became its source, so this gives up just
    // the one held here.
    cairo_pattern_destroy(gradient);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

}  // namespace

// A finished drawing of the ground together with all that it was drawn from. A new input to
// drawGround has to be stored and compared in fits too, or a stale picture would be taken for a
// match.
struct StartPageBackground::KeptGround {
    int width = 0, height = 0;
    StartBackgroundColors colors;
    RenderNodeHandle node{nullptr, gsk_render_node_unref};

    bool fits(int w, int h, const StartBackgroundColors& c) const {
        return width == w && height == h && colors == c;
    }
};

namespace {

KeptPictures<StartPageBackground::KeptGround>& keptGrounds() {
    // Made on first use and shared by all backgrounds in the process. There is no lock here: the
    // callers are the snapshot and an idle task, both on the main thread.
    static KeptPictures<StartPageBackground::KeptGround> grounds;
    return grounds;
}

std::shared_ptr<const StartPageBackground::KeptGround> sharedGround(int width, int height,
                                                                  const StartBackgroundColors& colors) {
    return keptGrounds().find([&](const auto& ground) { return ground.fits(width, height, colors); });
}

}  // namespace

StartBackgroundCache& sharedStartBackgroundCache(WindowContext& window) {
    // One cache per application: its queues are the application's, which a later application
    // in the same process (as in the tests) does not share.
    static std::unique_ptr<StartBackgroundCache> cache;
    // Just an address to compare, never followed. When another queue comes in, the old cache is
    // destroyed, so a reference returned earlier is valid only until then.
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
    // The background takes no pointer events.
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
}

// The idle task holds a bare this, so it must not be left pending.
StartPageBackground::~StartPageBackground() { groundLater_.disconnect(); }

void StartPageBackground::setPicture(std::shared_ptr<const StartBackgroundPicture> picture) {
    // Compares pointers, not pixels: handing in the same picture again costs no new texture and no
    // redraw.
    if (picture == picture_) return;
    picture_ = std::move(picture);
    texture_.reset();
    if (picture_ && picture_->pixbuf) {
        // The true makes the wrapper take a reference of its own, because picture_ keeps the one
        // it has. A picture without a pixbuf leaves texture_ empty, and the gradient is drawn
        // instead.
        auto pixbuf = Glib::wrap(picture_->pixbuf.get(), true);
        texture_ = Gdk::Texture::create_for_pixbuf(pixbuf);
    }
    queue_draw();
}

StartBackgroundColors StartPageBackground::groundColors() const {
    const bool dark = windowDrawsDark(window_);
    return startBackgroundColors(window_.profileRecord(window_.selectedProfileID.get()), dark,
                                 windowColor(dark));
}

// A page out of view drops its pending task and its hold on the ground; the next snapshot after
// mapping looks for one again or has it drawn anew.
void StartPageBackground::on_unmap() {
    groundLater_.disconnect();
    ground_.reset();
    Gtk::Widget::on_unmap();
}

void StartPageBackground::keepGroundLater(int width, int height, int scale, const StartBackgroundColors& colors) {
    // The kept picture has one pixel a point: at a larger scale the page draws the gradient itself.
    if (scale != 1 || !widgetDrawsWithCairo(GTK_WIDGET(gobj()))) return;
    // A newer request replaces the waiting one. While the page is being resized, sizes already
    // passed are dropped if the task had no idle moment to run.
    groundLater_.disconnect();
    groundLater_ = Glib::signal_idle().connect(
        [this, width, height, scale, colors] {
            // Size, scale or visibility may have changed since the request, and a drawing for the
            // old values would be of no use. Returning false ends the idle source, as on the other
            // paths, so the task runs once per request.
            if (!get_mapped() || get_width() != width || get_height() != height || get_scale_factor() != scale)
                return false;
            // Another page may have drawn the same ground in the meantime; it is then shared and
            // not drawn twice.
            ground_ = sharedGround(width, height, colors);
            if (ground_) return false;
            auto ground = std::make_shared<KeptGround>();
            ground->width = width;
            ground->height = height;
            ground->colors = colors;
            const graphene_rect_t bounds =
                GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
            // An opaque underlay covers the whole area, so no alpha channel is needed. A
            // translucent one needs ARGB32 to let what lies behind show through.
            ground->node = keptPictureNode(bounds, 1,
                                           colors.underlay.alpha >= 1 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                           [&](cairo_t* cr) { drawGround(cr, width, height, colors); });
            keptGrounds().add(ground);
            // No redraw is asked for: the frame on screen already shows the same gradient, and the
            // next snapshot picks this up.
            ground_ = std::move(ground);
            return false;
        },
        Glib::PRIORITY_DEFAULT_IDLE);
}

void StartPageBackground::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    if (width <= 0 || height <= 0) return;
    const Profile& profile = window_.profileRecord(window_.selectedProfileID.get());
    // The window's own scheme: a private or themed window may differ from the desktop's.
    const bool dark = windowDrawsDark(window_);
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    snapshot->push_opacity(startBackgroundOpacity(profileWindowTransparency(profile), false));
    const auto background = profile.personalization.value_or(Personalization{}).background;
    auto name = startBackgroundFileName(background);
    // The texture may still be the one of an earlier background, so the profile must name a file
    // now as well, and not be private.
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
        // The gradient ground is not needed under a picture, so this widget lets go of it.
        ground_.reset();
        auto veil = windowColor(dark);
        veil.alpha = startPictureVeilOpacity(dark);
        gtk_snapshot_append_color(snapshot->gobj(), rgba(veil).gobj(), &bounds);
    } else {
        const auto colors = startBackgroundColors(profile, dark, windowColor(dark));
        // A ground of the wrong size or colours is dropped first, which lets the next line search
        // for a fitting one. That search is limited to scale 1, the scale the kept pictures are
        // drawn for.
        if (ground_ && !ground_->fits(get_width(), get_height(), colors)) ground_.reset();
        if (!ground_ && get_scale_factor() == 1) ground_ = sharedGround(get_width(), get_height(), colors);
        if (ground_) {
            gtk_snapshot_append_node(snapshot->gobj(), ground_->node.get());
            // This return skips the pop at the end, so it needs its own: after push_opacity each
            // path has to pop exactly once.
            snapshot->pop();
            return;
        }
        keepGroundLater(get_width(), get_height(), get_scale_factor(), colors);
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
