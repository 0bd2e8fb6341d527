#pragma once

#include <gtest/gtest.h>
#include <gdk/x11/gdkx.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <memory>
#include <string>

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
    // Alerts, sheets and choosers are windows of their own with an alpha channel, whose pixels
    // a capture of the root leaves out where no compositor merges them: each is read by itself
    // and laid over the screen where it stands.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* other = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(other));
        if (other != GTK_WIDGET(window.gobj()) && gtk_widget_get_mapped(other) && GDK_IS_X11_SURFACE(surface)) {
            waitForFrames(other, 2, 10);
            const std::string id = std::to_string(gdk_x11_surface_get_xid(surface));
            command += "; xwd -silent -id " + id + " | xwdtopnm 2>/dev/null > '" + picture + ".window.pnm'" +
                       " && pnmpaste '" + picture + ".window.pnm' $(xwininfo -id " + id +
                       " | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}') '" +
                       picture + ".pnm' > '" + picture + ".both.pnm' && mv '" + picture + ".both.pnm' '" + picture +
                       ".pnm' || true";
        }
        g_object_unref(other);
    }
    command += "; pnmtopng '" + picture + ".pnm' > '" + picture + ".png'; rm -f '" + picture + ".pnm' '" + picture +
               ".window.pnm'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace mirl::test
