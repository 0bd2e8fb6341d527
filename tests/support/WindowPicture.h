#pragma once

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace mirl::test {

// Saves what a window shows as "<name>.png" in the folder that MIRL_SCREENSHOTS names, for a
// person to look at; does nothing when it names none.
inline void saveWindowPicture(GtkWidget* window, const std::string& name) {
    const char* folder = std::getenv("MIRL_SCREENSHOTS");
    if (!folder) return;
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GdkPaintable* image = gdk_paintable_get_current_image(paintable);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(image, snapshot, gtk_widget_get_width(window), gtk_widget_get_height(window));
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
        gdk_texture_save_to_png(texture, (std::string(folder) + "/" + name + ".png").c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(image);
    g_object_unref(paintable);
}

}  // namespace mirl::test
