#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cstdint>
#include <vector>

#include "gui/ui/RenderNodeParts.h"
#include "gui/ui/TrailingFade.h"
#include "support/MainLoop.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

class RenderNodeParts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
};

GskRenderNode* colorNode(float x, float y, float width, float height, GdkRGBA color) {
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(x, y, width, height);
    return gsk_color_node_new(&color, &bounds);
}

GskRenderNode* containerOf(std::vector<GskRenderNode*> children) {
    GskRenderNode* group = gsk_container_node_new(children.data(), static_cast<guint>(children.size()));
    for (auto* child : children) gsk_render_node_unref(child);
    return group;
}

GskRenderNode* movedBy(GskRenderNode* child, float x, float y) {
    graphene_point_t offset = GRAPHENE_POINT_INIT(x, y);
    GskTransform* transform = gsk_transform_translate(nullptr, &offset);
    GskRenderNode* moved = gsk_transform_node_new(child, transform);
    gsk_transform_unref(transform);
    gsk_render_node_unref(child);
    return moved;
}

// The pieces a tree draws, and how many groups of more than one piece it holds.
void count(GskRenderNode* node, int& pieces, int& groups) {
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_CONTAINER_NODE:
            if (gsk_container_node_get_n_children(node) > 1) ++groups;
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                count(gsk_container_node_get_child(node, i), pieces, groups);
            return;
        case GSK_TRANSFORM_NODE:
            return count(gsk_transform_node_get_child(node), pieces, groups);
        case GSK_CLIP_NODE:
            return count(gsk_clip_node_get_child(node), pieces, groups);
        case GSK_OPACITY_NODE:
            return count(gsk_opacity_node_get_child(node), pieces, groups);
        default:
            ++pieces;
    }
}

// The pixels `node` draws with cairo on a `width` × `height` image; none where it is null.
std::vector<std::uint8_t> drawnPixels(GskRenderNode* node, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (node) {
        cairo_t* cr = cairo_create(surface);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> pixels(data, data + cairo_image_surface_get_stride(surface) * height);
    cairo_surface_destroy(surface);
    return pixels;
}

// The pixels `node` draws under an opacity and a clip to `area`, drawn with cairo.
std::vector<std::uint8_t> fadedPixels(GskRenderNode* node, const graphene_rect_t& area, int width,
                                      int height) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_snapshot_push_opacity(snapshot, 0.55);
    gtk_snapshot_push_clip(snapshot, &area);
    if (node) gtk_snapshot_append_node(snapshot, node);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
    GskRenderNode* faded = gtk_snapshot_free_to_node(snapshot);
    auto pixels = drawnPixels(faded, width, height);
    if (faded) gsk_render_node_unref(faded);
    return pixels;
}

// Whether any opacity node in the tree fades a group of more than one piece.
bool fadesAGroup(GskRenderNode* node) {
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_CONTAINER_NODE:
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                if (fadesAGroup(gsk_container_node_get_child(node, i))) return true;
            return false;
        case GSK_TRANSFORM_NODE:
            return fadesAGroup(gsk_transform_node_get_child(node));
        case GSK_CLIP_NODE:
            return fadesAGroup(gsk_clip_node_get_child(node));
        case GSK_ROUNDED_CLIP_NODE:
            return fadesAGroup(gsk_rounded_clip_node_get_child(node));
        case GSK_OPACITY_NODE: {
            int pieces = 0, groups = 0;
            count(gsk_opacity_node_get_child(node), pieces, groups);
            return groups > 0 || fadesAGroup(gsk_opacity_node_get_child(node));
        }
        default:
            return false;
    }
}

}  // namespace

// Three stripes, the last one moved and cut by a clip: each area keeps the stripes that reach
// it, a lone stripe without a group around it, and draws the same pixels there as the whole tree.
TEST_F(RenderNodeParts, APartKeepsWhatReachesTheAreaAndDrawsTheSamePixelsThere) {
    GskRenderNode* tree = containerOf({
        colorNode(0, 0, 20, 20, GdkRGBA{1, 0, 0, 1}),
        colorNode(30, 0, 20, 20, GdkRGBA{0, 1, 0, 0.5}),
        movedBy(
            [] {
                graphene_rect_t clip = GRAPHENE_RECT_INIT(0, 0, 10, 20);
                GskRenderNode* stripe = colorNode(0, 0, 20, 20, GdkRGBA{0, 0, 1, 1});
                GskRenderNode* clipped = gsk_clip_node_new(stripe, &clip);
                gsk_render_node_unref(stripe);
                return clipped;
            }(),
            60, 0),
    });
    struct Case {
        graphene_rect_t area;
        int pieces;
        int groups;
    };
    const Case cases[] = {
        {GRAPHENE_RECT_INIT(2, 2, 10, 10), 1, 0},      // the first stripe only
        {GRAPHENE_RECT_INIT(32.5, 0, 3.2, 20), 1, 0},  // a thin slice of the second
        {GRAPHENE_RECT_INIT(15, 0, 20, 20), 2, 1},     // across the first two
        {GRAPHENE_RECT_INIT(61, 0, 5, 20), 1, 0},      // the moved one, inside its clip
        {GRAPHENE_RECT_INIT(73, 0, 5, 20), 0, 0},      // past the moved one's clip
        {GRAPHENE_RECT_INIT(0, 0, 80, 20), 3, 1},      // everything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.origin.x << " +" << c.area.size.width);
        GskRenderNode* part = renderNodePartWithin(tree, c.area);
        int pieces = 0, groups = 0;
        if (part) count(part, pieces, groups);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(fadedPixels(part, c.area, 80, 20), fadedPixels(tree, c.area, 80, 20));
        if (part) gsk_render_node_unref(part);
    }
    gsk_render_node_unref(tree);
}

// A label of two runs, an address's host in bold and its path, cut and faded at its end: no
// slice fades a group, and the fade's pixels are those of the slices of the whole label.
TEST_F(RenderNodeParts, AFadedLabelsSlicesFadeNoGroup) {
    Gtk::Label label;
    label.set_markup("<b>127.0.0.1</b>:8767/a/path/long/enough/to/fade.html");
    TrailingFade fade(label, [](double width, double) { return width * 0.6; });
    fade.set_size_request(180, 28);
    Gtk::Window window;
    window.set_child(fade);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return fade.get_mapped() && fade.get_width() > 0; }, 10));
    test::waitForFrames(GTK_WIDGET(window.gobj()), 2, 10);

    auto nodeOf = [](GtkWidget* widget) {
        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget),
                               gtk_widget_get_height(widget));
        g_object_unref(paintable);
        return gtk_snapshot_free_to_node(snapshot);
    };
    GskRenderNode* faded = nodeOf(GTK_WIDGET(fade.gobj()));
    ASSERT_NE(faded, nullptr);
    EXPECT_FALSE(fadesAGroup(faded));

    // The slices as the fade drew them before: each one the whole label under its opacity.
    GskRenderNode* whole = nodeOf(GTK_WIDGET(label.gobj()));
    ASSERT_NE(whole, nullptr);
    int pieces = 0, groups = 0;
    count(whole, pieces, groups);
    EXPECT_GE(pieces, 2) << "the label draws its two runs apart";
    const float width = static_cast<float>(fade.get_width()), height = static_cast<float>(fade.get_height());
    const float solid = width * 0.6f, slice = (width - solid) / 10;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    auto drawClipped = [&](float from, float to, double opacity) {
        graphene_rect_t area = GRAPHENE_RECT_INIT(from, 0, to - from, height);
        if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);
        gtk_snapshot_push_clip(snapshot, &area);
        gtk_snapshot_append_node(snapshot, whole);
        gtk_snapshot_pop(snapshot);
        if (opacity < 1) gtk_snapshot_pop(snapshot);
    };
    drawClipped(0, solid, 1);
    for (int i = 0; i < 10; ++i)
        drawClipped(solid + i * slice, solid + (i + 1) * slice + 0.5f, 1 - (i + 0.5) / 10);
    GskRenderNode* before = gtk_snapshot_free_to_node(snapshot);

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    EXPECT_EQ(drawnPixels(faded, w, h), drawnPixels(before, w, h));
    gsk_render_node_unref(before);
    gsk_render_node_unref(whole);
    gsk_render_node_unref(faded);
    window.set_visible(false);
}
