#pragma once

#include <gtest/gtest.h>
#include <gdk/x11/gdkx.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/MainLoop.h"
#include "support/WindowPicture.h"

namespace mirl::test {

// Runs the main loop until `widget` has drawn `count` more frames; false when it drew none
// within the limit (it is not shown).
inline bool waitForFrames(Gtk::Widget& widget, int count, double limitSeconds = 10) {
    return waitForFrames(widget.gobj(), count, limitSeconds);
}

// Saves the screen as `name`.png in the folder MIRL_SCREENSHOTS names, after some frames of
// `window` and of every other shown window have painted (one, for what moves); does nothing
// without the variable. For looking at, not for checks.
inline void captureScreen(Gtk::Window& window, const std::string& name, int frames = 20) {
    const char* target = g_getenv("MIRL_SCREENSHOTS");
    if (!target) return;
    waitForFrames(window, frames);
    const std::string picture = std::string(target) + "/" + name;
    std::string command = "set -e; xwd -root -silent | xwdtopnm 2>/dev/null > '" + picture + ".pnm'";
    // Alerts, sheets and editors are windows of their own with an alpha channel, whose pixels a
    // capture of the root leaves out where no compositor merges them: each is drawn by its own
    // renderer and laid over the screen where it stands, the older and the parents first.
    std::vector<std::pair<int, GtkWindow*>> above;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = g_list_model_get_n_items(toplevels); i-- > 0;) {
        auto* other = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        int depth = 0;
        for (GtkWindow* parent = gtk_window_get_transient_for(other); parent; parent = gtk_window_get_transient_for(parent))
            ++depth;
        if (!GTK_IS_APPLICATION_WINDOW(other) && gtk_widget_get_mapped(GTK_WIDGET(other)) &&
            GDK_IS_X11_SURFACE(gtk_native_get_surface(GTK_NATIVE(other))))
            above.emplace_back(depth, other);
        g_object_unref(other);
    }
    std::stable_sort(above.begin(), above.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < above.size(); ++i) {
        GtkWidget* other = GTK_WIDGET(above[i].second);
        if (other != GTK_WIDGET(window.gobj())) waitForFrames(other, 2, 10);
        GdkTexture* texture = renderWidget(other);
        if (!texture) continue;
        const std::string layer = picture + ".window" + std::to_string(i) + ".png";
        gdk_texture_save_to_png(texture, layer.c_str());
        g_object_unref(texture);
        const std::string id = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(other))));
        // The window manager's frame first (the root's child that holds the window), then the
        // window inside it.
        Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(other));
        Window frame = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(other)));
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, frame, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (!parent || parent == root) break;
            frame = parent;
        }
        const std::string frameID = std::to_string(frame);
        command += "; xwd -silent -id " + frameID + " | xwdtopnm 2>/dev/null > '" + layer + ".frame.pnm' && pnmpaste '" +
                   layer + ".frame.pnm' $(xwininfo -id " + frameID +
                   " | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}') '" + picture +
                   ".pnm' > '" + picture + ".both.pnm' && mv '" + picture + ".both.pnm' '" + picture + ".pnm' || true";
        command += "; pngtopnm '" + layer + "' > '" + layer + ".pnm' && pnmpaste '" + layer + ".pnm' $(xwininfo -id " +
                   id + " | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}') '" +
                   picture + ".pnm' > '" + picture + ".both.pnm' && mv '" + picture + ".both.pnm' '" + picture +
                   ".pnm' || true; rm -f '" + layer + "' '" + layer + ".pnm' '" + layer + ".frame.pnm'";
    }
    command += "; pnmtopng '" + picture + ".pnm' > '" + picture + ".png'; rm -f '" + picture + ".pnm'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace mirl::test
