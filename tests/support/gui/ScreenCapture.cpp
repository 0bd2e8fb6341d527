#include "support/ScreenCapture.h"

#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace mirl::test {

namespace {

// The popovers shown inside `widget` (menus, pickers): surfaces of their own, as windows are.
void collectPopovers(GtkWidget* widget, std::vector<GtkWidget*>& found) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) found.push_back(child);
        collectPopovers(child, found);
    }
}

// The shell commands that lay `layer` (a picture of `widget`, as its renderer draws it) over
// `picture` where the widget's X window stands.
// `native` stands inside its surface, by the room its shadow takes.
std::string pasteAt(const std::string& layer, GtkNative* native, const std::string& picture) {
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    const unsigned long window = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    return "; pngtopnm '" + layer + "' > '" + layer + ".pnm' && pnmpaste '" + layer + ".pnm' $(xwininfo -id " +
           std::to_string(window) + " | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x + " +
           std::to_string(static_cast<int>(dx)) + ", y + " + std::to_string(static_cast<int>(dy)) + "}') '" + picture +
           ".pnm' > '" + picture + ".both.pnm' && mv '" + picture + ".both.pnm' '" + picture + ".pnm' || true";
}

}  // namespace

void captureScreen(Gtk::Window& window, const std::string& name, int frames) {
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
        command += pasteAt(layer, GTK_NATIVE(other), picture) +
                   "; rm -f '" + layer + "' '" + layer + ".pnm' '" + layer + ".frame.pnm'";
    }
    // Popovers last, over the windows that hold them.
    std::vector<GtkWidget*> popovers;
    collectPopovers(GTK_WIDGET(window.gobj()), popovers);
    for (const auto& [depth, other] : above) collectPopovers(GTK_WIDGET(other), popovers);
    for (std::size_t i = 0; i < popovers.size(); ++i) {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popovers[i]));
        if (!GDK_IS_X11_SURFACE(surface)) continue;
        GdkTexture* texture = renderWidget(popovers[i]);
        if (!texture) continue;
        const std::string layer = picture + ".popover" + std::to_string(i) + ".png";
        gdk_texture_save_to_png(texture, layer.c_str());
        g_object_unref(texture);
        command += pasteAt(layer, GTK_NATIVE(popovers[i]), picture) + "; rm -f '" + layer + "' '" + layer + ".pnm'";
    }
    command += "; pnmtopng '" + picture + ".pnm' > '" + picture + ".png'; rm -f '" + picture + ".pnm'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace mirl::test
