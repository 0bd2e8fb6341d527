#include "gui/ui/PopoverFocus.h"

#include <gtk/gtk.h>

namespace mirl {

namespace {

gboolean popoverMaps(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    auto* object = g_value_get_object(&values[0]);
    if (!GTK_IS_POPOVER(object) || !gtk_popover_get_autohide(GTK_POPOVER(object))) return TRUE;
    // The window the pop-over opens in.
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(object));
    GtkRoot* root = parent ? gtk_widget_get_root(parent) : nullptr;
    if (root && GTK_IS_WINDOW(root) && !gtk_root_get_focus(root)) gtk_root_set_focus(root, GTK_WIDGET(root));
    return TRUE;
}

}  // namespace

void keepPopoverFocusInWindows() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // An opening pop-over without a focusable child looks for its window's focus as it takes
    // the keys, right after it was mapped: the hook runs once the pop-over's own map handler did,
    // before that. ("show" would be too late: the pop-over's handler maps it and takes the keys.)
    const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(map, 0, popoverMaps, nullptr, nullptr);
}

}  // namespace mirl
