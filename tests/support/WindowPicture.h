#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/MainLoop.h"

namespace mirl::test {

// Runs the main loop until the widget has drawn `count` more frames: pictures show what the
// widget last drew.
inline bool waitForFrames(GtkWidget* widget, int count = 2, double limitSeconds = 30) {
    struct Counter {
        int frames = 0;
    };
    auto* counter = new Counter;
    const guint id = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget* drawn, GdkFrameClock*, gpointer data) -> gboolean {
            ++static_cast<Counter*>(data)->frames;
            gtk_widget_queue_draw(drawn);
            return G_SOURCE_CONTINUE;
        },
        counter, [](gpointer data) { delete static_cast<Counter*>(data); });
    const bool drawn = runMainLoopUntil([&] { return counter->frames > count; }, limitSeconds);
    gtk_widget_remove_tick_callback(widget, id);
    return drawn;
}

// Runs frames of the widget's window until `steady` holds at the start of `count` frames in a
// row. It is asked before the tick callbacks that the widgets add after this call, so a frame that
// begins with work queued by the frame before it counts as unsteady. Frames, not time, decide:
// a slow machine only takes longer.
inline bool waitForSteadyFrames(GtkWidget* widget, const std::function<bool()>& steady, int count = 2,
                                double limitSeconds = 30) {
    struct Steady {
        const std::function<bool()>* steady;
        int frames = 0;
    };
    auto* state = new Steady{&steady};
    const guint id = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto& s = *static_cast<Steady*>(data);
            s.frames = (*s.steady)() ? s.frames + 1 : 0;
            return G_SOURCE_CONTINUE;
        },
        state, [](gpointer data) { delete static_cast<Steady*>(data); });
    const bool steadied = runMainLoopUntil([&] { return state->frames >= count; }, limitSeconds);
    gtk_widget_remove_tick_callback(widget, id);
    return steadied;
}

// What a widget showed in its last frame, drawn by the renderer of the window or popover that
// holds it; null before it has drawn. The caller unrefs the texture.
inline GdkTexture* renderWidget(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    if (!native || width <= 0 || height <= 0) return nullptr;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GdkPaintable* image = gdk_paintable_get_current_image(paintable);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(image, snapshot, width, height);
    GdkTexture* texture = nullptr;
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
        // The whole widget, also where it drew nothing.
        const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &viewport);
        gsk_render_node_unref(node);
    }
    g_object_unref(image);
    g_object_unref(paintable);
    return texture;
}

// What a window shows now; none before it has a size. The caller unrefs it.
inline GdkTexture* renderWindowPicture(GtkWidget* window) { return renderWidget(window); }

// The pixels of such a picture, for checks where a colour or a position is the point.
struct WidgetPixels {
    int width = 0;
    int height = 0;
    // Cairo's order: premultiplied blue, green, red and alpha bytes, rows of width × 4.
    std::vector<guchar> data;

    // Red, green, blue and alpha of a pixel.
    std::array<int, 4> at(int x, int y) const {
        const guchar* p = &data[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
};

// A texture's pixels; the texture is given up.
inline WidgetPixels texturePixels(GdkTexture* texture) {
    WidgetPixels pixels;
    pixels.width = gdk_texture_get_width(texture);
    pixels.height = gdk_texture_get_height(texture);
    pixels.data.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    gdk_texture_download(texture, pixels.data.data(), static_cast<gsize>(pixels.width) * 4);
    g_object_unref(texture);
    return pixels;
}

inline WidgetPixels widgetPixels(GtkWidget* widget) {
    GdkTexture* texture = renderWidget(widget);
    return texture ? texturePixels(texture) : WidgetPixels{};
}

// Saves what a widget shows as "<name>.png" in the folder that MIRL_SCREENSHOTS names, for a
// person to look at; does nothing when it names none.
inline void saveWidgetPicture(GtkWidget* widget, const std::string& name) {
    const char* folder = std::getenv("MIRL_SCREENSHOTS");
    if (!folder) return;
    if (GdkTexture* texture = renderWidget(widget)) {
        gdk_texture_save_to_png(texture, (std::string(folder) + "/" + name + ".png").c_str());
        g_object_unref(texture);
    }
}

// The same for a whole window.
inline void saveWindowPicture(GtkWidget* window, const std::string& name) { saveWidgetPicture(window, name); }

}  // namespace mirl::test
