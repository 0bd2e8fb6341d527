#pragma once

#include <gtk/gtk.h>

namespace mirl::test {

// Sends a key press to a widget's capture-phase key controllers, in the order they were added,
// until one handles it; true when one did.
inline bool pressCaptureKey(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    gboolean handled = FALSE;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !handled; ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller) &&
            gtk_event_controller_get_propagation_phase(controller) == GTK_PHASE_CAPTURE)
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, state, &handled);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

// Sends a key press to all of a widget's own key controllers, of any phase, in the order they
// were added, until one handles it; true when one did.
inline bool pressWidgetKey(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    gboolean handled = FALSE;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !handled; ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, state, &handled);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

}  // namespace mirl::test
