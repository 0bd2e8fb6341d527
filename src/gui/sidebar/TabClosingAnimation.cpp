/*
 * Replaces a closing row with a picture that outlives it. Rows leave weak references in one static
 * map keyed by tab id; play looks up the closing tab's row, renders the window content over the
 * row's bounds into a texture and hands it to the ghost layer of that window. From then on the
 * fade needs neither row nor tab: a 16 ms task on the main queue recomputes the poses, drops the
 * finished ones and posts itself again while some remain. play has to run while the row is still
 * drawable in its window, since the picture comes from the live widgets.
 */
#include "gui/sidebar/TabClosingAnimation.h"

#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <map>
#include <memory>

#include "core/base/GLibHandle.h"
#include "core/tabs/BrowserTab.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/TextureDrawing.h"

namespace mirl {

using namespace std::chrono_literals;

TabClosingGhosts::TabClosingGhosts(MainQueue& queue, const Clock& clock) : queue_(queue), clock_(clock) {
    set_can_target(false);
    set_can_focus(false);
    set_name("mirl-closing-ghosts");
    hideFromAccessibility(*this);
}

TabClosingGhosts::~TabClosingGhosts() {
    if (tick_) queue_.cancel(*tick_);
}

void TabClosingGhosts::add(Glib::RefPtr<Gdk::Texture> picture, const Gdk::Rectangle& frame) {
    ghosts_.push_back(Ghost{std::move(picture), frame, clock_.monotonic(), TabClosingPose{}});
    queue_draw();
    schedule();
}

void TabClosingGhosts::schedule() {
    // A set tick_ means a step is already waiting. Without this check, each row closed during a
    // fade would start a second chain of ticks.
    if (tick_ || ghosts_.empty()) return;
    tick_ = queue_.postAfter(16ms, lifetime_.guard([](TabClosingGhosts& layer) {
        // Cleared before step, which ends in schedule: with tick_ still set, schedule would return
        // at once and the fade would stop after one frame.
        layer.tick_.reset();
        layer.step();
    }));
}

void TabClosingGhosts::step() {
    const auto now = clock_.monotonic();
    // Poses follow elapsed time, not the number of ticks, so a tick that comes 50 ms after the
    // start draws the 50 ms pose instead of prolonging the fade.
    for (auto& ghost : ghosts_) ghost.pose = tabClosingPose(now - ghost.start);
    std::erase_if(ghosts_, [](const Ghost& ghost) { return ghost.pose.finished; });
    // Needed even when the last ghost has just been erased, to clear its final frame.
    queue_draw();
    schedule();
}

void TabClosingGhosts::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    for (const auto& ghost : ghosts_) {
        snapshot->push_opacity(ghost.pose.opacity);
        // The picture fills its frame exactly, whatever the scale it was made at.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(ghost.frame.get_x() + ghost.pose.offsetX),
                                                   static_cast<float>(ghost.frame.get_y()),
                                                   static_cast<float>(ghost.frame.get_width()),
                                                   static_cast<float>(ghost.frame.get_height()));
        appendTexture(snapshot->gobj(), ghost.picture->gobj(), bounds);
        snapshot->pop();
    }
}

namespace TabClosingAnimation {

namespace {

// A reference to a row that lets it go away.
class WeakAnchor {
public:
    explicit WeakAnchor(Gtk::Widget& widget) { g_weak_ref_init(&ref_, widget.gobj()); }
    ~WeakAnchor() { g_weak_ref_clear(&ref_); }
    WeakAnchor(const WeakAnchor&) = delete;
    WeakAnchor& operator=(const WeakAnchor&) = delete;

    // The row with a reference held for the caller, or null once it has gone.
    GtkWidget* get() { return static_cast<GtkWidget*>(g_weak_ref_get(&ref_)); }
    bool alive() { return !holds(nullptr); }
    // The row is `widget` (null: the row has gone).
    bool holds(GtkWidget* widget) {
        // Reading a weak reference yields a strong one; adopting it gives it back at the end of
        // the statement, so asking does not keep the row alive.
        return GObjectRef<GtkWidget>::adopt(get()).get() == widget;
    }

private:
    // GObject keeps the address of this field while it is set, so it must stay where it was
    // initialised.
    GWeakRef ref_;
};

std::map<Uuid, std::unique_ptr<WeakAnchor>>& anchors() {
    static std::map<Uuid, std::unique_ptr<WeakAnchor>> registry;
    return registry;
}

// What the window shows over `area` of `content`: the row and whatever shines through it.
Glib::RefPtr<Gdk::Texture> picture(Gtk::Window& window, Gtk::Widget& content, const graphene_rect_t& area) {
    auto paintable = GObjectRef<GdkPaintable>::adopt(gtk_widget_paintable_new(content.gobj()));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    snapshotPaintable(paintable.get(), snapshot, content.get_width(), content.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    paintable.reset();
    // A content that draws nothing yields no node, and there is nothing to render.
    if (!node) return {};
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    // `area` is in the content's coordinates and cuts the row out of the whole content's drawing.
    GdkTexture* texture = renderer ? gsk_renderer_render_texture(renderer, node, &area) : nullptr;
    gsk_render_node_unref(node);
    return texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>{};
}

}  // namespace

void registerAnchor(const Uuid& tabID, Gtk::Widget& anchor) {
    auto& registry = anchors();
    // A row registers at every update; only a new or replaced row changes the registry.
    if (auto found = registry.find(tabID); found != registry.end() && found->second->holds(anchor.gobj())) return;
    std::erase_if(registry, [](auto& entry) { return !entry.second->alive(); });
    // A tab has one anchor, and the row registered last takes the place.
    registry[tabID] = std::make_unique<WeakAnchor>(anchor);
}

std::size_t anchorCount() {
    std::size_t count = 0;
    for (auto& [id, anchor] : anchors()) count += anchor->alive() ? 1 : 0;
    return count;
}

bool play(const BrowserTab& tab, bool reduceMotion) {
    if (reduceMotion) return false;
    auto found = anchors().find(tab.id);
    if (found == anchors().end()) return false;
    // The map holds the row weakly, so this reference keeps it alive through the measuring and
    // rendering below.
    auto keep = GObjectRef<GtkWidget>::adopt(found->second->get());
    GtkWidget* held = keep.get();
    if (!held) return false;
    Gtk::Widget* anchor = Glib::wrap(held);

    auto* window = dynamic_cast<Gtk::Window*>(anchor->get_root());
    Gtk::Widget* content = window ? window->get_child() : nullptr;
    auto* host = dynamic_cast<TabClosingHost*>(content);
    if (!host || !anchor->is_drawable()) return false;
    const int width = anchor->get_width(), height = anchor->get_height();
    if (width <= 0 || height <= 0) return false;

    graphene_rect_t row;
    if (!gtk_widget_compute_bounds(anchor->gobj(), content->gobj(), &row)) return false;
    // A row only partly inside the content still closes with its whole picture.
    graphene_rect_t shown = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(content->get_width()),
                                               static_cast<float>(content->get_height()));
    // Passing no result rectangle makes this a plain overlap test: in a content 600 high, a row at
    // y 590 passes and one scrolled to y 640 does not.
    if (!graphene_rect_intersection(&row, &shown, nullptr)) return false;
    auto texture = picture(*window, *content, row);
    if (!texture) return false;

    auto& ghosts = host->closingGhosts();
    double x = 0, y = 0;
    if (!content->translate_coordinates(ghosts, row.origin.x, row.origin.y, x, y)) return false;
    ghosts.add(texture, Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), static_cast<int>(row.size.width),
                                       static_cast<int>(row.size.height)));
    return true;
}

}  // namespace TabClosingAnimation

}  // namespace mirl
