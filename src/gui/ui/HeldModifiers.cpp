/*
 * Gathers the held modifier keys from the key events of the toplevel windows into one shared
 * state. watchToplevels puts a key controller on the windows already open and on those added
 * later; their key events end in report, which filters the state and emits only when it differs.
 * reread feeds the same path from the keyboard device.
 */
#include "gui/ui/HeldModifiers.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "core/base/GLibHandle.h"

namespace mirl {

namespace {

// Caps Lock and pointer button bits fall outside this mask, so they never count as a change.
constexpr auto relevantModifiers = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                                                   GDK_HYPER_MASK | GDK_META_MASK);

GdkModifierType modifierOfKey(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R:
            return GDK_SHIFT_MASK;
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R:
            return GDK_CONTROL_MASK;
        case GDK_KEY_Alt_L:
        case GDK_KEY_Alt_R:
        case GDK_KEY_Meta_L:
        case GDK_KEY_Meta_R:
            return GDK_ALT_MASK;
        case GDK_KEY_Super_L:
        case GDK_KEY_Super_R:
            return GDK_SUPER_MASK;
        // No bits, so an ordinary key leaves the event's state as it is.
        default:
            return GdkModifierType(0);
    }
}

// Marks a window whose key events already report here.
constexpr const char* watchedKey = "mirl-held-modifiers";

void watch(GtkWindow* window) {
    if (g_object_get_data(G_OBJECT(window), watchedKey)) return;
    g_object_set_data(G_OBJECT(window), watchedKey, GINT_TO_POINTER(1));
    GtkEventController* keys = gtk_event_controller_key_new();
    // Capture comes before the focused widget can consume the key; returning FALSE from the press
    // handler lets it travel on.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    gtk_event_controller_set_name(keys, watchedKey);
    // A key event carries the state from before it: a modifier key's own press or release is
    // added or taken away here.
    auto pressed = +[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) -> gboolean {
        // Shift pressed while Ctrl is held arrives as Control alone and is reported as Control
        // with Shift.
        HeldModifiers::shared().report(static_cast<Gdk::ModifierType>(state | modifierOfKey(keyval)));
        return FALSE;
    };
    auto released = +[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) {
        HeldModifiers::shared().report(static_cast<Gdk::ModifierType>(state & ~modifierOfKey(keyval)));
    };
    g_signal_connect(keys, "key-pressed", G_CALLBACK(pressed), nullptr);
    g_signal_connect(keys, "key-released", G_CALLBACK(released), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace

HeldModifiers& HeldModifiers::shared() {
    // Never deleted, as the connected handlers keep calling shared(). The constructor runs inside
    // this initialization, so nothing it runs directly may call shared().
    static HeldModifiers* instance = new HeldModifiers();
    return *instance;
}

HeldModifiers::HeldModifiers() { watchToplevels(); }

void HeldModifiers::watchToplevels() {
    GListModel* toplevels = gtk_window_get_toplevels();
    auto watchAll = +[](GListModel* list, guint position, guint, guint added, gpointer) {
        // Only added windows matter: position 2 with 1 added visits index 2 alone. A removed
        // window's controller goes with it.
        for (guint i = position; i < position + added; ++i) {
            auto window =
                GObjectRef<GtkWindow>::adopt(static_cast<GtkWindow*>(g_list_model_get_item(list, i)));
            watch(window.get());
        }
    };
    watchAll(toplevels, 0, 0, g_list_model_get_n_items(toplevels), nullptr);
    g_signal_connect(toplevels, "items-changed", G_CALLBACK(watchAll), nullptr);
}

void HeldModifiers::report(Gdk::ModifierType state) {
    const auto held = static_cast<Gdk::ModifierType>(static_cast<GdkModifierType>(state) & relevantModifiers);
    if (held == state_) return;
    // Stored before the signal, so a listener that asks state() gets the new value.
    state_ = held;
    changed_.emit();
}

void HeldModifiers::reread() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    // Without a display, seat or keyboard the last state stays.
    if (keyboard) report(static_cast<Gdk::ModifierType>(gdk_device_get_modifier_state(keyboard)));
}

}  // namespace mirl
