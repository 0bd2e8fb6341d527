/*
 * Lays a child out at its natural width or wider while the widget itself may shrink to nothing,
 * and fades the end that gets cut. At each snapshot a callback decides from both widths whether
 * and where the fade starts. The child is then recorded once as a render node, which is replayed
 * as one solid part and a row of ever fainter slices.
 */
#include "gui/ui/TrailingFade.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

#include "gui/ui/RenderNodeParts.h"

namespace mirl {

namespace {
constexpr int trailingFadeSlices = 10;
}  // namespace

TrailingFade::TrailingFade(Gtk::Widget& child, FadeStart fadeStart)
    : child_(child), fadeStart_(std::move(fadeStart)) {
    // Only a reference is kept, and the destructor unparents through it, so the child must still
    // exist then.
    child_.set_parent(*this);
    set_overflow(Gtk::Overflow::HIDDEN);
}

TrailingFade::~TrailingFade() { child_.unparent(); }

int TrailingFade::naturalWidth() const {
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    child_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

std::optional<double> TrailingFade::fadeStart() const { return fadeStart_(get_width(), naturalWidth()); }

void TrailingFade::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    child_.measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
    // Lets a parent make this narrower than the child; the natural width still asks for room for
    // all of it.
    if (orientation == Gtk::Orientation::HORIZONTAL) minimum = 0;
}

void TrailingFade::size_allocate_vfunc(int width, int height, int baseline) {
    // At 200 wide with a child of natural width 260, the child gets 260 and the hidden overflow
    // cuts the last 60.
    child_.size_allocate(Gtk::Allocation(0, 0, std::max(width, naturalWidth()), height), baseline);
}

void TrailingFade::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    const auto start = fadeStart();
    if (!start) {
        snapshot_child(child_, snapshotRef);
        return;
    }
    GtkSnapshot* snapshot = snapshotRef->gobj();
    // The child is drawn once, and each slice takes only its part of that: a label's runs are a
    // group, which GL would fade in a pass of its own for every slice.
    GtkSnapshot* own = gtk_snapshot_new();
    gtk_widget_snapshot_child(gobj(), child_.gobj(), own);
    // This frees `own` and hands over its node, which is null if the child drew nothing.
    GskRenderNode* picture = gtk_snapshot_free_to_node(own);
    if (!picture) return;
    const float width = static_cast<float>(get_width());
    const float height = static_cast<float>(get_height());
    const float solid = std::clamp(static_cast<float>(*start), 0.0f, width);
    auto drawClipped = [&](float from, float to, double opacity) {
        graphene_rect_t area = GRAPHENE_RECT_INIT(from, 0, std::max(to - from, 0.0f), height);
        GskRenderNode* part = renderNodePartWithin(picture, area);
        if (!part) return;
        if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);
        gtk_snapshot_push_clip(snapshot, &area);
        gtk_snapshot_append_node(snapshot, part);
        gtk_snapshot_pop(snapshot);
        // Pops pair with pushes in reverse: the clip went first, and the opacity is there only for
        // a faded slice.
        if (opacity < 1) gtk_snapshot_pop(snapshot);
        gsk_render_node_unref(part);
    };
    drawClipped(0, solid, 1);
    const float slice = (width - solid) / trailingFadeSlices;
    // With width 200 and the solid part ending at 150, slices are 5 wide: the first spans 150 to
    // 155.5 at 0.95, the last starts at 195 at 0.05. The extra half point overlaps neighbours so
    // no seam shows between them.
    for (int i = 0; i < trailingFadeSlices; ++i)
        drawClipped(solid + i * slice, solid + (i + 1) * slice + 0.5f, 1 - (i + 0.5) / trailingFadeSlices);
    gsk_render_node_unref(picture);
}

}  // namespace mirl
