/* GTK 4.8's drop targets alone: a window with a drag source and, beside it, a drop target under a
 * drop motion controller; the pointer, driven through the X server's test extension, drags from
 * one to the other and lets go there. Once the window is gone and the program has let go of its
 * own reference, the drop still has references of GTK's (4 here): the target and the controller
 * took one each as the drag entered and kept them, since the drag never left. LeakSanitizer reports
 * the drop, its formats and a list GTK keeps with it whenever nothing else still points at them,
 * as in the start page's drag tests. ./run drop */
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include "run-for.h"

static gboolean landed;
static GdkDrop *seen;

static GdkContentProvider *prepare(GtkDragSource *source, double x, double y, gpointer data) {
    GBytes *bytes = g_bytes_new_static("payload", 7);
    GdkContentProvider *provider = gdk_content_provider_new_for_bytes("application/x-repro", bytes);
    g_bytes_unref(bytes);
    return provider;
}

static void read_done(GObject *source, GAsyncResult *result, gpointer data) {
    GdkDrop *drop = GDK_DROP(source);
    GInputStream *stream = gdk_drop_read_finish(drop, result, NULL, NULL);
    if (stream) g_object_unref(stream);
    gdk_drop_finish(drop, GDK_ACTION_MOVE);
    landed = TRUE;
}

static gboolean on_drop(GtkDropTargetAsync *target, GdkDrop *drop, double x, double y, gpointer data) {
    seen = g_object_ref(drop);
    const char *types[] = {"application/x-repro", NULL};
    gdk_drop_read_async(drop, types, G_PRIORITY_DEFAULT, NULL, read_done, NULL);
    return TRUE;
}

static GdkDragAction on_motion(GtkDropTargetAsync *target, GdkDrop *drop, double x, double y, gpointer data) {
    return GDK_ACTION_MOVE;
}

static void pointer(Display *display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    run_for(30);
}

int main(void) {
    gtk_init();
    GtkWidget *window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    GtkWidget *from = gtk_label_new("source");
    GtkWidget *to = gtk_label_new("target");
    gtk_widget_set_vexpand(from, TRUE);
    gtk_box_append(GTK_BOX(box), from);
    gtk_box_append(GTK_BOX(box), to);
    gtk_window_set_child(GTK_WINDOW(window), box);

    GtkDragSource *source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
    g_signal_connect(source, "prepare", G_CALLBACK(prepare), NULL);
    gtk_widget_add_controller(from, GTK_EVENT_CONTROLLER(source));
    GdkContentFormats *formats = gdk_content_formats_new((const char *[]){"application/x-repro"}, 1);
    GtkDropTargetAsync *target = gtk_drop_target_async_new(formats, GDK_ACTION_MOVE);
    g_signal_connect(target, "drag-enter", G_CALLBACK(on_motion), NULL);
    g_signal_connect(target, "drag-motion", G_CALLBACK(on_motion), NULL);
    g_signal_connect(target, "drop", G_CALLBACK(on_drop), NULL);
    gtk_widget_add_controller(to, GTK_EVENT_CONTROLLER(target));
    gtk_widget_add_controller(box, gtk_drop_controller_motion_new());
    gtk_window_present(GTK_WINDOW(window));
    run_for(1500);

    /* Without a window manager the window stands at the screen's origin. */
    Display *display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    pointer(display, 100, 100);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    run_for(50);
    for (int x = 100; x <= 300; x += 8) pointer(display, x, 100 + (x - 100) / 20);
    for (int i = 0; i < 20; ++i) pointer(display, 300 + i % 2, 110);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    for (int i = 0; i < 100 && !landed; ++i) run_for(20);
    gtk_window_destroy(GTK_WINDOW(window));
    run_for(500);
    g_print("dropped: %s; references to the drop besides the program's: %u\n", landed ? "yes" : "no",
            seen ? G_OBJECT(seen)->ref_count - 1 : 0);
    if (seen) g_object_unref(seen);
    run_for(100);
    return 0;
}
