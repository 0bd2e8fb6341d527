/*
 * Draws textures through the two snapshot helpers into small cairo images and reads single pixels
 * back. One test gives the texture an empty area and checks that later drawing and the toolkit's
 * log are unaffected; the other checks that a one-pixel texture fills the area it is given. Both
 * turn the snapshot into a render node and paint that in memory, so no window is needed, only a
 * display.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstring>

#include "gui/ui/TextureDrawing.h"
#include "support/ToolkitWarnings.h"

using namespace mirl;

namespace {

class TextureDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }
};

// The caller owns the returned texture. The pixel is static because g_bytes_new_static keeps the
// pointer without copying; the texture holds its own reference to the bytes, so the local one is
// dropped.
GdkTexture* blueTexture() {
    static const std::uint8_t pixel[4] = {0, 0, 255, 255};
    GBytes* bytes = g_bytes_new_static(pixel, sizeof pixel);
    GdkTexture* texture = gdk_memory_texture_new(1, 1, GDK_MEMORY_R8G8B8A8, bytes, 4);
    g_bytes_unref(bytes);
    return texture;
}

// The red channel of the pixel at (x, y) of an ARGB32 surface.
int redAt(cairo_surface_t* surface, int x, int y) {
    // Pending drawing must reach memory before it is read. Rows lie a stride apart, which can be
    // more than width × 4 bytes.
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t argb;
    std::memcpy(&argb, row + x * 4, 4);
    // ARGB32 is one native-endian word with alpha on top: opaque red, 0xffff0000, shifted by 16
    // and masked gives 255.
    return static_cast<int>((argb >> 16) & 0xff);
}

}  // namespace

// A texture laid out to nothing, then a red square: the square must still be drawn, and the
// toolkit must not report a drawing failure for the frame.
TEST_F(TextureDrawing, ATextureWithNoRoomDrawsNothingAndSpoilsNothingDrawnAfterIt) {
    struct Case {
        float width, height;
    };
    for (const Case bounds : {Case{0, 20}, Case{20, 0}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << bounds.width << " × " << bounds.height);
        test::ToolkitWarnings warnings;
        GdkTexture* texture = blueTexture();
        GtkSnapshot* snapshot = gtk_snapshot_new();
        appendTexture(snapshot, texture, GRAPHENE_RECT_INIT(5, 5, bounds.width, bounds.height));
        GdkPaintable* paintable = GDK_PAINTABLE(texture);
        snapshotPaintable(paintable, snapshot, bounds.width, bounds.height);
        GdkRGBA red{1, 0, 0, 1};
        graphene_rect_t square = GRAPHENE_RECT_INIT(0, 0, 30, 30);
        gtk_snapshot_append_color(snapshot, &red, &square);
        // This uses up the snapshot, so only the node is released later. An empty snapshot would
        // give null.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        ASSERT_NE(node, nullptr);

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30);
        cairo_t* cr = cairo_create(surface);
        gsk_render_node_draw(node, cr);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(redAt(surface, 15, 15), 255);
        // The streamed part is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(warnings.logged.empty()) << warnings.logged.front();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        gsk_render_node_unref(node);
        g_object_unref(texture);
    }
}

TEST_F(TextureDrawing, ATextureWithRoomIsDrawnStretchedOverIt) {
    GdkTexture* texture = blueTexture();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    appendTexture(snapshot, texture, GRAPHENE_RECT_INIT(0, 0, 10, 10));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(surface);
    gsk_render_node_draw(node, cr);
    cairo_surface_flush(surface);
    std::uint32_t argb;
    // Pixel (9, 9) is the corner farthest from the origin: an unstretched 1 × 1 texture would
    // leave it transparent.
    std::memcpy(&argb, cairo_image_surface_get_data(surface) + 9 * cairo_image_surface_get_stride(surface) + 9 * 4, 4);
    EXPECT_EQ(argb, 0xff0000ffu);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    gsk_render_node_unref(node);
    g_object_unref(texture);
}
