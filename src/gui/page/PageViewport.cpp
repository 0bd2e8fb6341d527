#include "gui/page/PageViewport.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace mirl {

PageViewport::PageViewport() {
    set_name("mirl.page.viewport");
    set_hexpand(true);
    set_vexpand(true);
}

PageViewport::~PageViewport() {
    stopMotion();
    if (content_) content_->unparent();
}

void PageViewport::setContent(Gtk::Widget& content) {
    if (content_) content_->unparent();
    content_ = &content;
    content_->set_parent(*this);
}

void PageViewport::setContentID(const std::string& id) {
    if (contentID_ == id) return;
    contentID_ = id;
    stopMotion();
    queue_allocate();
}

bool PageViewport::animationsEnabled() const {
    auto settings = Gtk::Settings::get_default();
    return !settings || settings->property_gtk_enable_animations().get_value();
}

void PageViewport::configure(double leading, double edge, double cornerRadius, double trailing,
                             bool sidebarPresented, bool reduceMotion, bool resizeTransition,
                             bool reduceTransparency) {
    if (initialized_ && leading == leading_ && edge == edge_ && cornerRadius == radius_ && trailing == trailing_ &&
        sidebarPresented == sidebarPresented_ && reduceMotion == reduceMotion_ &&
        resizeTransition == resizeTransition_ && reduceTransparency == reduceTransparency_)
        return;
    bool sidebarChanged = initialized_ && sidebarPresented != sidebarPresented_;
    leading_ = leading;
    edge_ = edge;
    radius_ = cornerRadius;
    trailing_ = trailing;
    sidebarPresented_ = sidebarPresented;
    reduceMotion_ = reduceMotion || !animationsEnabled();
    resizeTransition_ = resizeTransition;
    reduceTransparency_ = reduceTransparency;
    initialized_ = true;
    if (sidebarChanged) animateNextLayout_ = !reduceMotion_ && get_root() != nullptr;
    if (reduceMotion_ || !resizeTransition_) stopMotion();
    queue_allocate();
}

double PageViewport::elapsed() const {
    auto clock = get_frame_clock();
    gint64 now = clock ? clock->get_frame_time() : g_get_monotonic_time();
    return (now - motionStarted_) / 1e6;
}

PageRect PageViewport::currentRect() const {
    if (!moving_) return target_;
    double p = PageGeometry::sidebarCurve(elapsed() / PageGeometry::motionDuration);
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return PageRect{mix(source_.x, target_.x), mix(source_.y, target_.y), mix(source_.width, target_.width),
                    mix(source_.height, target_.height)};
}

void PageViewport::stopMotion() {
    if (tickID_) remove_tick_callback(tickID_);
    tickID_ = 0;
    if (moving_) {
        moving_ = false;
        contentWidth_ = target_.width;
        contentHeight_ = target_.height;
        queue_allocate();
    }
}

Gtk::SizeRequestMode PageViewport::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void PageViewport::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void PageViewport::size_allocate_vfunc(int width, int height, int) {
    bool sizeChanged = !lastSize_ || *lastSize_ != std::pair{width, height};
    lastSize_ = std::pair{width, height};
    auto target = PageGeometry::pageRect(width, height, leading_, edge_, trailing_);
    PageRect current = currentRect();
    if (current.empty()) current = target_;
    PageGeometry::ViewportMotionInput input{animateNextLayout_, moving_, sizeChanged, reduceMotion_,
                                            resizeTransition_, current, target};
    bool animate = PageGeometry::animates(input);
    animateNextLayout_ = false;
    if (animate && !(moving_ && target == target_)) {
        // The motion starts from the rectangle on screen, so a second toggle retargets it.
        source_ = current;
        target_ = target;
        if (!moving_) {
            contentWidth_ = current.width;
            contentHeight_ = current.height;
        }
        moving_ = true;
        auto clock = get_frame_clock();
        motionStarted_ = clock ? clock->get_frame_time() : g_get_monotonic_time();
        if (!tickID_) tickID_ = add_tick_callback(sigc::mem_fun(*this, &PageViewport::tick));
    } else if (!moving_) {
        target_ = target;
        contentWidth_ = target.width;
        contentHeight_ = target.height;
    } else if (sizeChanged) {
        target_ = target;
        stopMotion();
    }
    allocateContent();
}

void PageViewport::allocateContent() {
    if (!content_) return;
    auto rect = currentRect();
    int width = static_cast<int>(std::round(contentWidth_)), height = static_cast<int>(std::round(contentHeight_));
    int m = 0, n = 0;
    content_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, m, n);
    width = std::max(width, m);
    // The content keeps its laid-out size and is scaled onto the rectangle: no relayout per frame.
    graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y));
    GskTransform* transform = gsk_transform_translate(nullptr, &offset);
    if (width > 0 && height > 0 && (rect.width != width || rect.height != height))
        transform = gsk_transform_scale(transform, static_cast<float>(rect.width / width),
                                        static_cast<float>(rect.height / height));
    gtk_widget_allocate(content_->gobj(), std::max(width, 0), std::max(height, 0), -1, transform);
}

bool PageViewport::tick(const Glib::RefPtr<Gdk::FrameClock>&) {
    double t = elapsed();
    if (t >= PageGeometry::contentLayoutDelay && (contentWidth_ != target_.width || contentHeight_ != target_.height)) {
        // The page takes its final size once, while the blur still hides the change.
        contentWidth_ = target_.width;
        contentHeight_ = target_.height;
    }
    if (t >= PageGeometry::motionDuration) {
        moving_ = false;
        contentWidth_ = target_.width;
        contentHeight_ = target_.height;
    }
    // Only the transform changes while the size stays: the page is not laid out again.
    queue_allocate();
    queue_draw();
    if (t >= PageGeometry::blurEnd) {
        tickID_ = 0;
        return false;
    }
    return true;
}

void PageViewport::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!content_) return;
    auto rect = currentRect();
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y),
                                                static_cast<float>(rect.width), static_cast<float>(rect.height));
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &bounds, static_cast<float>(radius_));
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &clip);
    double blur = tickID_ && !reduceTransparency_ ? PageGeometry::blurRadiusAt(elapsed(), 0) : 0;
    if (blur > 0) gtk_snapshot_push_blur(snapshot->gobj(), blur);
    snapshot_child(*content_, snapshot);
    if (blur > 0) gtk_snapshot_pop(snapshot->gobj());
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace mirl
