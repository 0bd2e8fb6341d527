#include "gui/app/AppIcon.h"

#include "core/base/Resources.h"

#include <algorithm>

#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/window.h>

namespace mirl {

void useAppIcon() {
    static bool done = false;
    auto display = Gdk::Display::get_default();
    if (done || !display) return;
    done = true;
    // Reading a resource registers the compiled-in bundle; its icons/ folder is laid out as
    // the hicolor theme's folders are.
    (void)resourceBytes("icons/scalable/apps/app.quorvel.mirl.svg");
    auto theme = Gtk::IconTheme::get_for_display(display);
    const std::string path = "/app/quorvel/mirl/icons";
    auto paths = theme->get_resource_path();
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        theme->add_resource_path(path);
        // A new path drops the folders the theme had read: they are read again on a worker, as
        // the toolkit reads them when it makes the theme, not at the first icon a window shows.
        GTask* task = g_task_new(theme->gobj(), nullptr, nullptr, nullptr);
        g_task_run_in_thread(task, [](GTask* running, gpointer theme, gpointer, GCancellable*) {
            gtk_icon_theme_has_icon(GTK_ICON_THEME(theme), appIconName);
            g_task_return_boolean(running, TRUE);
        });
        g_object_unref(task);
    }
    Gtk::Window::set_default_icon_name(appIconName);
}

void showAppIcon(Gtk::Image& image, int pixels) {
    useAppIcon();
    image.set_from_icon_name(appIconName);
    image.set_pixel_size(pixels);
    gtk_accessible_update_state(GTK_ACCESSIBLE(image.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

}  // namespace mirl
