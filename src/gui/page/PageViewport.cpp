/*
 * Shows one content widget in a rectangle of the page area and animates that rectangle when the
 * sidebar comes or goes. configure() requests the animation, size_allocate_vfunc() decides on it,
 * tick() drives it, and snapshot_vfunc() draws the content with blur and, if there is one, a
 * fading picture of the page on top. The content is scaled at its old size at first and laid out
 * once at the final size during the transition. Pictures come from WebKit asynchronously;
 * snapshotGeneration_ lets results of cancelled work be recognised and dropped.
 */
#include "gui/page/PageViewport.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>
#include <gsk/gl/gskglrenderer.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "web/TexturePixels.h"
#include "gui/ui/TextureDrawing.h"

#include "core/base/GLibHandle.h"

namespace mirl {

namespace {

// Fractions of a second survive the conversion: 0.25 becomes 250,000,000 nanoseconds.
std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

// Walks the tree depth first in child order and appends to the list without clearing it. The order
// matters, because refreshPageObservations() compares the resulting lists element by element.
void collectPages(GtkWidget* widget, std::vector<GtkWidget*>& pages) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!gtk_widget_get_visible(child)) continue;
        if (WEBKIT_IS_WEB_VIEW(child)) {
            // A view can be flagged visible and still be unmapped, for instance on the hidden side
            // of a stack. It is left out, and the walk does not go down into web views.
            if (gtk_widget_get_mapped(child)) pages.push_back(child);
            continue;
        }
        collectPages(child, pages);
    }
}

}  // namespace

// A web view's snapshot and where it goes in the picture, in the content's coordinates.
struct PageViewport::Piece {
    Glib::RefPtr<Gdk::Texture> texture;
    graphene_rect_t rect;
};

// The snapshots of one picture on their way, and what the area was when they were asked for.
struct PageViewport::Batch {
    // Counts every requested snapshot, including those that fail, so it reaches 0 even when fewer
    // pieces have arrived than were asked for.
    std::size_t remaining = 0;
    std::vector<Piece> pieces;
    int width = 0, height = 0;
    // One entry per page as it was at the request. composeSnapshot() compares them with the
    // current addresses to notice a navigation in between.
    std::vector<std::optional<std::string>> addresses;
};

PageViewport::PageViewport(MainQueue& queue, BackgroundQueue& background) : queue_(queue), background_(background) {
    set_name("mirl.page.viewport");
    set_hexpand(true);
    set_vexpand(true);
    // Input that changes the page drops its kept picture; it is only watched, never taken.
    auto input = Gtk::EventControllerLegacy::create();
    // In the capture phase events pass here on their way down, before the web view can claim them.
    input->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    input->signal_event().connect(sigc::mem_fun(*this, &PageViewport::inputEvent), false);
    add_controller(input);
    signal_unmap().connect([this] {
        cancelSnapshotWork();
        stopMotion();
        hideSnapshot();
    });
}

PageViewport::~PageViewport() {
    // Comes first so that tasks already posted find the area gone and return without touching it.
    lifetime_.end();
    cancelSnapshotWork();
    clearPageObservations();
    stopMotion();
    // GTK wants children detached before their parent is finalized.
    if (content_) content_->unparent();
}

void PageViewport::setContent(Gtk::Widget& content) {
    if (content_) content_->unparent();
    // Only a pointer is kept here, so the widget must stay alive until another replaces it or the
    // area is destroyed.
    content_ = &content;
    content_->set_parent(*this);
}

void PageViewport::setContentID(const std::string& id) {
    // A new ID means other content in the same place: a running motion jumps to its end, and a
    // picture of the former content must neither stay on screen nor be reused.
    if (contentID_ == id) return;
    contentID_ = id;
    stopMotion();
    hideSnapshot();
    invalidateSnapshot();
    queue_allocate();
}

bool PageViewport::animationsEnabled() const {
    auto settings = Gtk::Settings::get_default();
    // Without a settings object there is no preference to read, and animations count as enabled.
    return !settings || settings->property_gtk_enable_animations().get_value();
}

void PageViewport::configure(double leading, double edge, double cornerRadius, double trailing,
                             bool sidebarPresented, bool reduceMotion, bool resizeTransition,
                             bool reduceTransparency) {
    if (initialized_ && leading == leading_ && edge == edge_ && cornerRadius == radius_ && trailing == trailing_ &&
        sidebarPresented == sidebarPresented_ && reduceMotion == reduceMotion_ &&
        resizeTransition == resizeTransition_ && reduceTransparency == reduceTransparency_)
        return;
    // The first call has no earlier sidebar state to move from, so it never counts as a change.
    bool sidebarChanged = initialized_ && sidebarPresented != sidebarPresented_;
    bool quick = reduceMotion || !animationsEnabled();
    // The kept picture covers the page before the first frame of the motion.
    if (sidebarChanged && resizeTransition && !quick && get_root()) showCachedSnapshotIfValid();
    leading_ = leading;
    edge_ = edge;
    radius_ = cornerRadius;
    trailing_ = trailing;
    sidebarPresented_ = sidebarPresented;
    // Holds the caller's wish joined with the desktop's animation setting, so later tests need
    // only this one flag.
    reduceMotion_ = quick;
    resizeTransition_ = resizeTransition;
    reduceTransparency_ = reduceTransparency;
    initialized_ = true;
    // Remembered until the next size_allocate_vfunc(), which computes the new rectangle and uses
    // up the request.
    if (sidebarChanged) animateNextLayout_ = !reduceMotion_ && get_root() != nullptr;
    // Applies to a motion under way as well: it ends at its target instead of playing on.
    if (reduceMotion_ || !resizeTransition_) {
        cancelSnapshotWork();
        stopMotion();
        hideSnapshot();
    }
    queue_allocate();
}

// Returns seconds. The frame clock gives one time for a whole frame, so layout, tick and drawing
// agree on the position; the fallback uses the same time base. Both count microseconds: 5,250,000
// becomes 5.25.
double PageViewport::now() const {
    auto clock = get_frame_clock();
    return (clock ? clock->get_frame_time() : g_get_monotonic_time()) / 1e6;
}

double PageViewport::elapsed() const { return now() - motionStarted_ / 1e6; }

// The rectangle on screen at this moment. At rest it is the target; in motion each side is mixed
// by the curve's progress: from x 240 to x 0 at progress 0.25 gives 240 + (0 - 240) * 0.25 = 180.
PageRect PageViewport::currentRect() const {
    if (!moving_) return target_;
    double p = PageGeometry::sidebarCurve(elapsed() / PageGeometry::motionDuration);
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return PageRect{mix(source_.x, target_.x), mix(source_.y, target_.y), mix(source_.width, target_.width),
                    mix(source_.height, target_.height)};
}

void PageViewport::stopMotion() {
    cancelSnapshotWork();
    // The picture's fade keeps its tick; nothing else does.
    if (tickID_ && !fading_) {
        remove_tick_callback(tickID_);
        tickID_ = 0;
    }
    // The content can still have its old size after the rectangle has arrived, so this is checked
    // apart from moving_. A new layout is queued only if something changes, because
    // size_allocate_vfunc() itself calls this method.
    bool stretched = contentWidth_ != target_.width || contentHeight_ != target_.height;
    if (moving_ || stretched) {
        moving_ = false;
        contentWidth_ = target_.width;
        contentHeight_ = target_.height;
        queue_allocate();
    }
}

void PageViewport::ensureTicking() {
    // A nonzero ID means a callback is running, so repeated calls never add a second one.
    if (!tickID_) tickID_ = add_tick_callback(sigc::mem_fun(*this, &PageViewport::tick));
}

void PageViewport::finishContentLayout() {
    // tick() calls this frame after frame once the time has come; only the first call changes the
    // size and costs the page a layout.
    if (contentWidth_ == target_.width && contentHeight_ == target_.height) return;
    contentWidth_ = target_.width;
    contentHeight_ = target_.height;
    queue_allocate();
}

Gtk::SizeRequestMode PageViewport::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void PageViewport::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    // A minimum of zero lets the window shrink freely whatever the page wants; -1 means no
    // baseline.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

// Chooses between three outcomes: start or retarget a motion, settle at once on the new rectangle,
// or end a running motion because the area was resized. In the remaining case, a motion under way,
// the content is just placed for this frame.
void PageViewport::size_allocate_vfunc(int width, int height, int) {
    // Pages may have been added, removed or hidden since the last layout, so the observed set is
    // brought up to date first.
    refreshPageObservations();
    bool sizeChanged = !lastSize_ || *lastSize_ != std::pair{width, height};
    // The first layout counts as a change too. A picture taken at another size would be stretched
    // wrongly, so both the shown and the kept one go.
    if (sizeChanged) {
        hideSnapshot();
        kept_.reset();
    }
    lastSize_ = std::pair{width, height};
    auto target = PageGeometry::pageRect(width, height, leading_, edge_, trailing_);
    // Read before target_ is overwritten, since a running motion is computed towards the old
    // target.
    PageRect current = currentRect();
    if (current.empty()) current = target_;
    PageGeometry::ViewportMotionInput input{animateNextLayout_, moving_, sizeChanged, reduceMotion_,
                                            resizeTransition_, current, target};
    bool animate = PageGeometry::animates(input);
    // Cleared whether or not it led to a motion, or a later, unrelated layout would be animated.
    animateNextLayout_ = false;
    // tick() queues a layout for each frame, so this runs throughout the motion; an unchanged
    // target must not start it afresh.
    if (animate && !(moving_ && target == target_)) {
        // The motion starts from the rectangle on screen, so a second toggle retargets it.
        source_ = current;
        target_ = target;
        // From rest, the content is frozen at the size it has on screen. A retargeted motion
        // leaves it at the size it was last laid out with, so toggling twice does not add a
        // layout.
        if (!moving_) {
            contentWidth_ = current.width;
            contentHeight_ = current.height;
        }
        startMotion();
    } else if (!moving_ && !transitionCapture_) {
        // Compared before the fields are overwritten. A layout that changes nothing and still has
        // its picture needs no new one.
        bool settled = target_ == target && contentWidth_ == target.width && contentHeight_ == target.height;
        target_ = target;
        contentWidth_ = target.width;
        contentHeight_ = target.height;
        if (!settled || !kept_) scheduleSnapshot();
    } else if (sizeChanged) {
        // The target must be set first, because stopMotion() jumps to whatever target_ holds.
        target_ = target;
        stopMotion();
    }
    allocateContent();
}

void PageViewport::startMotion() {
    // Read before the motion restarts the clock: the picture fades from what shows now.
    double opacity = pictureOpacity(), blur = pictureBlur();
    // Only a picture that hides the page completely can stand in for a new one; 0.999 leaves room
    // for rounding.
    bool showing = pictureVisible_ && opacity >= 0.999;
    // This clears transitionCapture_, so it has to come before the flag is set further down.
    cancelSnapshotWork();
    moving_ = true;
    auto clock = get_frame_clock();
    motionStarted_ = clock ? clock->get_frame_time() : g_get_monotonic_time();
    contentLayoutAt_ = PageGeometry::contentLayoutDelay;
    ensureTicking();
    if (showing) {
        fadeSnapshot(opacity, blur);
        return;
    }
    // No picture at hand: take one now and keep the content at its old size until it comes.
    transitionCapture_ = true;
    // The capture is posted so that it runs from the main loop after this layout pass and not in
    // the middle of it.
    cancelTask(nativeCapture_);
    nativeCapture_ = queue_.post([this, alive = lifetime_.weak()] {
        if (!Lifetime<PageViewport>::get(alive)) return;
        nativeCapture_.reset();
        captureSnapshot(true);
    });
}

void PageViewport::allocateContent() {
    if (!content_) return;
    auto rect = currentRect();
    int width = static_cast<int>(std::round(contentWidth_)), height = static_cast<int>(std::round(contentHeight_));
    int m = 0, n = 0;
    // GTK expects a widget to be measured before it is allocated and not to get less than its
    // minimum. With a minimum of 360 and a rectangle 300 wide, the content is laid out at 360 and
    // scaled by 300 / 360, about 0.83.
    content_->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, m, n);
    width = std::max(width, m);
    // The content keeps its laid-out size and is scaled onto the rectangle: no relayout per frame.
    graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y));
    // Each transform call takes over the one passed in, and the allocation takes the last, so
    // nothing is released here. Translating before scaling keeps the rectangle's corner fixed
    // while the content shrinks or grows from it.
    GskTransform* transform = gsk_transform_translate(nullptr, &offset);
    // A page with no room left is not drawn (see snapshot_vfunc); scaling it by zero would leave
    // the content a transform that has no inverse, for picking as for drawing.
    if (width > 0 && height > 0 && rect.width > 0 && rect.height > 0 && (rect.width != width || rect.height != height))
        transform = gsk_transform_scale(transform, static_cast<float>(rect.width / width),
                                        static_cast<float>(rect.height / height));
    gtk_widget_allocate(content_->gobj(), std::max(width, 0), std::max(height, 0), -1, transform);
}

bool PageViewport::tick(const Glib::RefPtr<Gdk::FrameClock>&) {
    double t = elapsed();
    // The page takes its final size once, while the blur or the picture still hides the change;
    // a transition waiting for its picture keeps the old size until the picture or the deadline.
    if (transitionCapture_ && t >= PageGeometry::lateContentLayoutDelay) {
        // Also raises the generation, so a picture that arrives after the deadline is ignored.
        cancelSnapshotWork();
        finishContentLayout();
    }
    // contentLayoutAt_ starts at the usual delay and is moved when a picture is adopted on the
    // way.
    if (!transitionCapture_ && t >= contentLayoutAt_) finishContentLayout();
    // moving_ is cleared first because scheduleSnapshot() takes it into account. If the transition
    // still waits for its picture, the layout is left to the deadline above.
    if (moving_ && t >= PageGeometry::motionDuration) {
        moving_ = false;
        if (!transitionCapture_) {
            finishContentLayout();
            scheduleSnapshot();
        }
    }
    if (fading_ && now() - fadeStarted_ / 1e6 >= fade_.duration) hideSnapshot();
    // Only the transform changes while the size stays: the page is not laid out again.
    queue_allocate();
    queue_draw();
    // Ticks go on past the motion while the blur, the fade or a pending capture needs them.
    if (t >= PageGeometry::blurEnd && !transitionCapture_ && !fading_) {
        // Returning false removes the callback, so the ID must be cleared too, or ensureTicking()
        // would believe it still runs.
        tickID_ = 0;
        if (contentWidth_ != target_.width || contentHeight_ != target_.height) finishContentLayout();
        return false;
    }
    return true;
}

namespace {

// Paints, over the corner squares of `bounds`, the part outside its rounded corners in `color`:
// a border whose inner edge is the corner's arc, cut to the square.
void appendCornerCovers(GtkSnapshot* snapshot, const graphene_rect_t& bounds, float radius, const GdkRGBA& color) {
    float r = radius, x = bounds.origin.x, y = bounds.origin.y, w = bounds.size.width, h = bounds.size.height;
    struct Corner {
        float squareX, squareY, outlineX, outlineY;
        int index;
    };
    // Corners run clockwise from the top left. For a page at 0,0 with radius 10 the first outline
    // starts at -10,-10, is 40 wide and has an outer radius of 20; a border 10 thick then has its
    // inner edge start at 0,0 with radius 10, exactly the page's arc.
    const Corner corners[] = {{x, y, x - r, y - r, 0},
                              {x + w - r, y, x + w - 3 * r, y - r, 1},
                              {x + w - r, y + h - r, x + w - 3 * r, y + h - 3 * r, 2},
                              {x, y + h - r, x - r, y + h - 3 * r, 3}};
    const GdkRGBA colors[4] = {color, color, color, color};
    for (const auto& corner : corners) {
        // The two sides away from the corner lie outside the square: narrower, for GL's general border.
        float widths[4] = {r / 2, r / 2, r / 2, r / 2};
        // Widths are ordered top, right, bottom, left, and a corner lies between the side of its
        // own index and the one before: corner 2, bottom right, gets sides 2 and 1.
        widths[corner.index] = r;
        widths[(corner.index + 3) % 4] = r;
        graphene_rect_t square = GRAPHENE_RECT_INIT(corner.squareX, corner.squareY, r, r);
        // Twice the radius outside, so the outer edge lies clear of the square; the inner edge is
        // then the page's own corner arc.
        GskRoundedRect outline;
        graphene_rect_t outer = GRAPHENE_RECT_INIT(corner.outlineX, corner.outlineY, 4 * r, 4 * r);
        gsk_rounded_rect_init_from_rect(&outline, &outer, 0);
        outline.corner[corner.index] = GRAPHENE_SIZE_INIT(2 * r, 2 * r);
        gtk_snapshot_push_clip(snapshot, &square);
        gtk_snapshot_append_border(snapshot, &outline, widths, colors);
        gtk_snapshot_pop(snapshot);
    }
}

}  // namespace

bool PageViewport::coversCorners() const {
    // GL shades a rounded clip over every pixel of what it clips, each frame; plain clipping and
    // four small corner pieces in the colour under the page make the same pixels for a fraction.
    // Cairo clips the corners alone, and keeps its rounded clip.
    auto* native = gtk_widget_get_native(const_cast<GtkWidget*>(gobj()));
    auto* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    // The callback is tested here because snapshot_vfunc() calls it straight after a true answer.
    return renderer && GSK_IS_GL_RENDERER(renderer) && backdrop_;
}

void PageViewport::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!content_) return;
    auto rect = currentRect();
    if (!(rect.width > 0 && rect.height > 0)) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y),
                                                static_cast<float>(rect.width), static_cast<float>(rect.height));
    auto radius = static_cast<float>(radius_);
    // Only where the page's corners lie on one opaque colour and are whole.
    std::optional<Gdk::RGBA> backdrop;
    // The corner squares must not overlap: a radius of 12 needs a page at least 24 wide and 24
    // high. Otherwise the rounded clip is used.
    if (radius > 0 && 2 * radius <= bounds.size.width && 2 * radius <= bounds.size.height && coversCorners())
        backdrop = backdrop_();
    // A translucent cover would let the page's square corners shine through.
    if (backdrop && backdrop->get_alpha() < 1) backdrop.reset();
    if (backdrop) {
        gtk_snapshot_push_clip(snapshot->gobj(), &bounds);
    } else {
        GskRoundedRect clip;
        gsk_rounded_rect_init_from_rect(&clip, &bounds, radius);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &clip);
    }
    // Without a running tick nothing would redraw the blur as it fades, so it is drawn only while
    // one is active.
    double blur = tickID_ && !reduceTransparency_ ? PageGeometry::blurRadiusAt(elapsed(), 0) : 0;
    if (blur > 0) gtk_snapshot_push_blur(snapshot->gobj(), blur);
    snapshot_child(*content_, snapshot);
    if (blur > 0) gtk_snapshot_pop(snapshot->gobj());
    if (pictureVisible_ && shown_) {
        // Stretched over the page rectangle, as the content under it is.
        double pictureBlur = reduceTransparency_ ? 0 : this->pictureBlur();
        // Opacity wraps the blur, and the pops below undo the pushes in reverse order. Each
        // optional push needs its pop under the same condition.
        gtk_snapshot_push_opacity(snapshot->gobj(), pictureOpacity());
        if (pictureBlur > 0) gtk_snapshot_push_blur(snapshot->gobj(), pictureBlur);
        appendTexture(snapshot->gobj(), shown_->gobj(), bounds);
        if (pictureBlur > 0) gtk_snapshot_pop(snapshot->gobj());
        gtk_snapshot_pop(snapshot->gobj());
    }
    gtk_snapshot_pop(snapshot->gobj());
    // Painted last, so the covers hide the corners of both the content and the picture over it.
    if (backdrop) appendCornerCovers(snapshot->gobj(), bounds, radius, *backdrop->gobj());
}

// ---- page pictures ----

void PageViewport::cancelTask(std::optional<MainQueue::TaskID>& task) {
    // The ID is dropped along with the task, and the tasks clear it themselves when they run, so a
    // finished one is not cancelled later.
    if (task) queue_.cancel(*task);
    task.reset();
}

bool PageViewport::windowVisible() const {
    auto* window = dynamic_cast<const Gtk::Window*>(get_root());
    return window && window->get_visible() && get_mapped();
}

std::vector<GtkWidget*> PageViewport::visiblePages() const {
    std::vector<GtkWidget*> pages;
    if (!content_) return pages;
    GtkWidget* content = const_cast<GtkWidget*>(content_->gobj());
    if (WEBKIT_IS_WEB_VIEW(content)) {
        // The content can itself be a web view. This test also looks at the ancestors, unlike the
        // one used for each child in collectPages().
        if (gtk_widget_is_visible(content) && gtk_widget_get_mapped(content)) pages.push_back(content);
        return pages;
    }
    if (gtk_widget_is_visible(content)) collectPages(content, pages);
    return pages;
}

std::vector<PagePictures::ShownPage> PageViewport::shownPages() const {
    std::vector<PagePictures::ShownPage> shown;
    // The address of the widget serves purely as an identity to compare. A view without a URI
    // yields an empty optional, which differs from an empty string.
    for (GtkWidget* page : visiblePages()) {
        auto* view = WEBKIT_WEB_VIEW(page);
        const char* uri = webkit_web_view_get_uri(view);
        shown.push_back(PagePictures::ShownPage{reinterpret_cast<std::uintptr_t>(page),
                                                uri ? std::optional<std::string>(uri) : std::nullopt,
                                                webkit_web_view_is_loading(view) != FALSE});
    }
    return shown;
}

void PageViewport::clearPageObservations() {
    // A view may have been destroyed since it was observed. The weak reference then yields null
    // and is skipped; otherwise it gives a strong reference that lasts through the disconnecting.
    for (auto& [weak, handlers] : observations_)
        if (auto view = GObjectRef<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(weak.get()))))
            for (gulong handler : handlers) g_signal_handler_disconnect(view.get(), handler);
    observations_.clear();
}

void PageViewport::refreshPageObservations() {
    std::vector<std::uintptr_t> identities;
    auto pages = visiblePages();
    for (GtkWidget* page : pages) identities.push_back(reinterpret_cast<std::uintptr_t>(page));
    // This runs on every layout, so an unchanged set must return here; going on would drop the
    // kept picture each time.
    if (identities == observedPages_) return;
    observedPages_ = identities;
    clearPageObservations();
    // A page that navigates, or starts or stops loading, no longer looks like its picture. The
    // notice is handed to the main loop so the change is read after WebKit made it.
    auto changed = +[](GObject*, GParamSpec*, gpointer data) {
        // The handlers hold a plain pointer to the area, which is why the destructor disconnects
        // them. The posted task can outlast the area and so checks its lifetime.
        auto* self = static_cast<PageViewport*>(data);
        self->queue_.post([self, alive = self->lifetime_.weak()] {
            if (Lifetime<PageViewport>::get(alive)) self->invalidateSnapshot();
        });
    };
    for (GtkWidget* page : pages) {
        // GLib remembers the address of a weak reference, so it lives on the heap and stays put
        // when the vector grows. The deleter clears it before freeing it.
        std::unique_ptr<GWeakRef, void (*)(GWeakRef*)> weak(new GWeakRef, [](GWeakRef* ref) {
            g_weak_ref_clear(ref);
            delete ref;
        });
        g_weak_ref_init(weak.get(), page);
        std::vector<gulong> handlers{g_signal_connect(page, "notify::uri", G_CALLBACK(changed), this),
                                     g_signal_connect(page, "notify::is-loading", G_CALLBACK(changed), this)};
        observations_.emplace_back(std::move(weak), std::move(handlers));
    }
    invalidateSnapshot();
}

bool PageViewport::inputEvent(const Glib::RefPtr<const Gdk::Event>& event) {
    PagePictures::InputEvent input;
    switch (event->get_event_type()) {
        case Gdk::Event::Type::KEY_PRESS:
        case Gdk::Event::Type::KEY_RELEASE: {
            input.key = true;
            input.control = (event->get_modifier_state() & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType{};
            // Keys reach this controller only on their way to a focus inside the page area.
            input.focusInPage = true;
            break;
        }
        case Gdk::Event::Type::BUTTON_PRESS:
        case Gdk::Event::Type::BUTTON_RELEASE:
        case Gdk::Event::Type::MOTION_NOTIFY:
        case Gdk::Event::Type::SCROLL:
        case Gdk::Event::Type::TOUCHPAD_PINCH: {
            // Plain motion without a pressed button changes nothing on the page.
            if (event->get_event_type() == Gdk::Event::Type::MOTION_NOTIFY &&
                (event->get_modifier_state() & Gdk::ModifierType::BUTTON1_MASK) == Gdk::ModifierType{})
                return false;
            double x = 0, y = 0;
            // The position is relative to the window's surface, not to a widget.
            if (!event->get_position(x, y)) return false;
            auto* native = get_native();
            if (!native) return false;
            double nx = 0, ny = 0;
            // The window's widget can start inside its surface, after a drawn shadow for example.
            // With an offset of 20, surface x 120 is 100 in the window, and that is then
            // translated to this area.
            native->get_surface_transform(nx, ny);
            double lx = 0, ly = 0;
            if (!dynamic_cast<Gtk::Widget*>(native)->translate_coordinates(*this, x - nx, y - ny, lx, ly)) return false;
            auto rect = currentRect();
            // Tested against the rectangle on screen now, even in motion. The right and bottom
            // edges are outside: at x 0 and width 800, 799 is in and 800 is out.
            input.insidePage = lx >= rect.x && ly >= rect.y && lx < rect.x + rect.width && ly < rect.y + rect.height;
            break;
        }
        default:
            return false;
    }
    if (PagePictures::inputInvalidates(input)) invalidateSnapshot();
    return false;
}

// The old picture is dropped before scheduling so that it is not taken for a reason to skip the
// new one. A picture already on screen is left to finish its fade.
void PageViewport::invalidateSnapshot() {
    cancelSnapshotWork();
    kept_.reset();
    scheduleSnapshot();
}

void PageViewport::cancelSnapshotWork() {
    transitionCapture_ = false;
    cancelTask(snapshotAdoption_);
    // The WebKit requests are started without a cancellable, so their callbacks still arrive. One
    // started at generation 7 finds 8 here and returns.
    ++snapshotGeneration_;
    waitingForPicture_ = false;
    cancelTask(nativeCapture_);
}

void PageViewport::scheduleSnapshot() {
    PagePictures::ScheduleInput input;
    input.moving = moving_;
    input.transitionCapture = transitionCapture_;
    input.waitingForPicture = waitingForPicture_;
    input.resizeTransition = resizeTransition_;
    input.reduceMotion = reduceMotion_;
    input.windowVisible = windowVisible();
    // keptInfo_ describes kept_ and means nothing once that is empty.
    if (kept_) input.kept = keptInfo_;
    input.width = static_cast<int>(std::round(contentWidth_));
    input.height = static_cast<int>(std::round(contentHeight_));
    input.shown = shownPages();
    // Past this point any earlier timer is replaced, so a series of changes ends in one capture
    // after things have settled.
    if (!PagePictures::schedulesPicture(input)) return;
    cancelTask(nativeCapture_);
    nativeCapture_ = queue_.postAfter(seconds(PagePictures::settleDelay), [this, alive = lifetime_.weak()] {
        if (!Lifetime<PageViewport>::get(alive)) return;
        nativeCapture_.reset();
        // Checked again because the window may have been hidden or a motion begun during the wait.
        if (!moving_ && windowVisible() && contentWidth_ > 0 && contentHeight_ > 0) captureSnapshot(false);
    });
}

Glib::RefPtr<Gdk::Texture> PageViewport::renderContent(int width, int height, const std::vector<Piece>* pieces) {
    auto* native = get_native();
    GskRenderer* renderer = native ? gtk_native_get_renderer(native->gobj()) : nullptr;
    // An empty result means there was nothing to render with or onto; the callers then keep what
    // they had.
    if (!content_ || !renderer || width <= 0 || height <= 0) return {};
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // What GTK last drew of the area: everything but the web views, which may show an older frame.
    snapshotPaintable(GObjectRef<GdkPaintable>::adopt(gtk_widget_paintable_new(content_->gobj())).get(),
                      snapshot, width, height);
    if (pieces)
        for (const auto& piece : *pieces) appendTexture(snapshot, piece.texture->gobj(), piece.rect);
    // Consumes the snapshot, and gives null when nothing was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return {};
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    // Rendered once, so the picture holds no reference to live page buffers.
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
    gsk_render_node_unref(node);
    return texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>();
}

void PageViewport::captureSnapshot(bool forTransition) {
    // Must come before the generation is read below, since a changed set of pages raises it. It
    // may also schedule a capture, which this one replaces.
    refreshPageObservations();
    cancelTask(nativeCapture_);
    auto shown = shownPages();
    const int width = static_cast<int>(std::round(contentWidth_)), height = static_cast<int>(std::round(contentHeight_));
    // A page that is still loading needs no retry here: the end of loading triggers the notify
    // handler, which drops the old picture and schedules another.
    switch (PagePictures::captureStep(forTransition, moving_, waitingForPicture_, shown)) {
        case PagePictures::CaptureStep::stop:
        case PagePictures::CaptureStep::waitForLoad:
            return;
        // Needs no web view snapshots, so the picture is ready at once and is kept with an empty
        // list of addresses.
        case PagePictures::CaptureStep::background: {
            auto picture = renderContent(width, height, nullptr);
            if (!picture) return;
            kept_ = picture;
            keptInfo_ = PagePictures::KeptPicture{width, height, {}};
            if (forTransition) adoptTransitionSnapshot(picture);
            return;
        }
        case PagePictures::CaptureStep::withPages:
            break;
    }
    const std::uint64_t generation = snapshotGeneration_;
    waitingForPicture_ = true;
    auto batch = std::make_shared<Batch>(Batch{shown.size(), {}, width, height, PagePictures::addresses(shown)});
    for (GtkWidget* page : visiblePages()) {
        graphene_rect_t rect;
        // Bounds are taken relative to the content, the same coordinates renderContent() draws in.
        // If they cannot be computed, the page is placed at the origin in its own size.
        if (!gtk_widget_compute_bounds(page, content_->gobj(), &rect))
            rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(page)),
                                      static_cast<float>(gtk_widget_get_height(page)));
        struct Call {
            PageViewport* self;
            std::weak_ptr<PageViewport*> alive;
            std::uint64_t generation;
            bool forTransition;
            graphene_rect_t rect;
            std::shared_ptr<Batch> batch;
        };
        // The callback takes ownership of this record, since a C callback can carry only a plain
        // pointer.
        auto* call = new Call{this, lifetime_.weak(), generation, forTransition, rect, batch};
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(page), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call> call(static_cast<Call*>(data));
                GError* error = nullptr;
                GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                GErrorHandle failure(error);
                auto picture = texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>();
                // The lifetime is tested first, because reading the generation of a destroyed area
                // would be invalid. The result has been collected by then, so the texture and
                // error are released on either path.
                if (!Lifetime<PageViewport>::get(call->alive) ||
                    call->self->snapshotGeneration_ != call->generation)
                    return;
                auto* self = call->self;
                // The checks are repeated inside because scaling takes time, in which the area may
                // go or the work be cancelled. The shared pointer makes the closure copyable.
                auto deliver = [self, call = std::shared_ptr<Call>(std::move(call))](
                                   Glib::RefPtr<Gdk::Texture> texture) {
                    if (!Lifetime<PageViewport>::get(call->alive) ||
                        self->snapshotGeneration_ != call->generation)
                        return;
                    // A failed snapshot adds no piece but still counts down, so the batch always
                    // completes and the gap shows in the number of pieces.
                    if (texture) call->batch->pieces.push_back(Piece{texture, call->rect});
                    if (--call->batch->remaining == 0)
                        self->composeSnapshot(call->forTransition, *call->batch);
                };
                if (!picture || PagePictures::composedWidth(picture->get_width()) == picture->get_width())
                    return deliver(picture);
                // A very wide page is scaled down before it is composed, off the main thread.
                TexturePixels pixels = downloadTexture(picture->gobj());
                const int width = PagePictures::composedWidth(pixels.width);
                // Keeps the proportions and at least one row: 6000 by 3000 brought to a width of
                // 2000 becomes 1000 high.
                const int height = std::max(1, static_cast<int>(std::lround(
                                                   static_cast<double>(pixels.height) * width / pixels.width)));
                MainQueue& queue = self->queue_;
                // The background task works on its own pixels and touches neither the area nor
                // GTK. The texture is made and delivered back on the main queue.
                self->background_.run([&queue, pixels = std::move(pixels), width, height,
                                       deliver = std::move(deliver)]() mutable {
                    auto scaled = std::make_shared<TexturePixels>(
                        scalePixels(pixels, pixels.width, pixels.height, width, height));
                    queue.post([scaled, deliver = std::move(deliver)]() mutable {
                        GdkTexture* texture = textureFromPixels(std::move(*scaled));
                        deliver(texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>());
                    });
                });
            },
            call);
    }
}

void PageViewport::composeSnapshot(bool forTransition, Batch& batch) {
    // Cleared even if the picture is then rejected, or later captures would believe one is still
    // on its way.
    waitingForPicture_ = false;
    auto shown = shownPages();
    const int width = static_cast<int>(std::round(contentWidth_)), height = static_cast<int>(std::round(contentHeight_));
    // The content may have been laid out anew while the snapshots were under way, and the pieces'
    // rectangles fit only the old size.
    bool sameSize = width == batch.width && height == batch.height;
    if (!PagePictures::piecesMakePicture(forTransition, moving_, sameSize, batch.pieces.size(), batch.addresses.size(),
                                         PagePictures::addresses(shown) == batch.addresses))
        return;
    auto picture = renderContent(width, height, &batch.pieces);
    if (!picture) return;
    kept_ = picture;
    keptInfo_ = PagePictures::KeptPicture{width, height, batch.addresses};
    if (forTransition) adoptTransitionSnapshot(picture);
}

void PageViewport::adoptTransitionSnapshot(Glib::RefPtr<Gdk::Texture> picture) {
    // Time since the motion began, which decides whether the picture can still hide the change of
    // size.
    double since = elapsed();
    switch (PagePictures::adoption(transitionCapture_, since, pictureVisible_)) {
        case PagePictures::Adoption::ignore:
            return;
        case PagePictures::Adoption::tooLate:
            // The flag is cleared before scheduling because scheduleSnapshot() looks at it. The
            // content takes its final size now, as no picture will cover it.
            transitionCapture_ = false;
            cancelTask(snapshotAdoption_);
            finishContentLayout();
            scheduleSnapshot();
            return;
        case PagePictures::Adoption::show:
            transitionCapture_ = false;
            cancelTask(snapshotAdoption_);
            // Showing resets the fade's start values, so the fade has to be started after it.
            showSnapshot(picture);
            fadeSnapshot(1, PageGeometry::blurRadiusAt(since, 0));
            // The layout is counted from the adoption: a picture that comes after 0.05 s with a
            // delay of 0.1 s moves it to 0.15 s, behind the picture.
            contentLayoutAt_ = since + PagePictures::contentLayoutDelayAfterAdoption(since);
            ensureTicking();
            return;
        case PagePictures::Adoption::retry:
            cancelTask(snapshotAdoption_);
            // transitionCapture_ stays set, so the content keeps its old size meanwhile and
            // tick()'s deadline can still end the wait.
            snapshotAdoption_ = queue_.postAfter(seconds(PagePictures::adoptionRetry),
                                                 [this, picture, alive = lifetime_.weak()] {
                                                     if (!Lifetime<PageViewport>::get(alive)) return;
                                                     snapshotAdoption_.reset();
                                                     adoptTransitionSnapshot(picture);
                                                 });
            return;
    }
}

void PageViewport::showCachedSnapshotIfValid() {
    cancelSnapshotWork();
    // A picture already shown, or a motion under way, is left alone; startMotion() carries on from
    // its present opacity.
    if (moving_ || pictureVisible_ || !kept_) return;
    if (!PagePictures::keptPictureValid(keptInfo_, static_cast<int>(std::round(contentWidth_)),
                                        static_cast<int>(std::round(contentHeight_)), shownPages(), observedPages_))
        return;
    showSnapshot(kept_);
}

void PageViewport::showSnapshot(Glib::RefPtr<Gdk::Texture> picture) {
    // The picture stands fully opaque and sharp until fadeSnapshot() starts its clock.
    fading_ = false;
    shown_ = std::move(picture);
    pictureVisible_ = true;
    fadeFrom_ = 1;
    pictureBlurFrom_ = 0;
    queue_draw();
}

double PageViewport::pictureOpacity() const {
    if (!pictureVisible_) return 0;
    if (!fading_) return 1;
    return PagePictures::fadeOpacity(fade_, fadeFrom_, now() - fadeStarted_ / 1e6);
}

double PageViewport::pictureBlur() const {
    if (!pictureVisible_ || !fading_) return 0;
    // The picture stays blurred to the end of its fade.
    double t = std::min(elapsed(), PageGeometry::motionDuration - 0.01);
    // The blur follows the motion's clock, not the fade's, and the time is capped 0.01 s before
    // the motion's end.
    return PageGeometry::blurRadiusAt(t, pictureBlurFrom_);
}

void PageViewport::fadeSnapshot(double fromOpacity, double blur) {
    if (!pictureVisible_) return;
    // The timing depends on how far the motion has come, while the fade itself counts from its own
    // start.
    fade_ = PagePictures::fadeTiming(elapsed());
    fadeFrom_ = fromOpacity;
    pictureBlurFrom_ = blur;
    auto clock = get_frame_clock();
    fadeStarted_ = clock ? clock->get_frame_time() : g_get_monotonic_time();
    fading_ = true;
    ensureTicking();
    queue_draw();
}

void PageViewport::hideSnapshot() {
    fading_ = false;
    // With nothing shown there is nothing to redraw. fading_ is cleared even then, so it cannot
    // keep the tick alive.
    if (!pictureVisible_ && !shown_) return;
    pictureVisible_ = false;
    shown_.reset();
    queue_draw();
}

}  // namespace mirl
