#include "gui/ui/TooltipsUnderMenus.h"

#include <gtk/gtk.h>

#include <cstring>
#include <set>

namespace mirl {

namespace {

// The toolkit's tooltips are windows of a private class, told apart by its name.
bool isTooltip(GtkWidget* widget) { return std::strcmp(G_OBJECT_TYPE_NAME(widget), "GtkTooltipWindow") == 0; }

bool takesPointer(GtkWidget* widget) { return GTK_IS_POPOVER(widget) && gtk_popover_get_autohide(GTK_POPOVER(widget)); }

struct Watch {
    // Only compared and looked at while mapped: each leaves the set as it unmaps or goes.
    std::set<GtkWidget*> openPopovers;
    std::set<GtkWidget*> tooltips;
    guint hiding = 0;
    int keptOff = 0;
};

Watch& watch() {
    // Kept for the life of the program: widgets may still go after static destruction began.
    static Watch* const watched = new Watch;
    return *watched;
}

void forgetWhenGone(GtkWidget* widget) {
    g_object_weak_ref(
        G_OBJECT(widget),
        [](gpointer, GObject* gone) {
            watch().openPopovers.erase(reinterpret_cast<GtkWidget*>(gone));
            watch().tooltips.erase(reinterpret_cast<GtkWidget*>(gone));
        },
        nullptr);
}

// Before the next frame: hiding a window from inside another's map is not allowed.
void hideTooltipsSoon() {
    if (watch().hiding) return;
    watch().hiding = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer) -> gboolean {
            watch().hiding = 0;
            if (watch().openPopovers.empty()) return G_SOURCE_REMOVE;
            auto tooltips = watch().tooltips;
            for (GtkWidget* tooltip : tooltips)
                if (gtk_widget_get_visible(tooltip)) {
                    gtk_widget_set_visible(tooltip, FALSE);
                    ++watch().keptOff;
                }
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

gboolean mappedOrUnmapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer mapped) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!widget) return TRUE;
    auto& watched = watch();
    std::set<GtkWidget*>* kind = takesPointer(widget) ? &watched.openPopovers
                                 : isTooltip(widget)   ? &watched.tooltips
                                                       : nullptr;
    if (!kind) return TRUE;
    if (!mapped) {
        kind->erase(widget);
        return TRUE;
    }
    if (kind->insert(widget).second) forgetWhenGone(widget);
    if (!watched.openPopovers.empty() && !watched.tooltips.empty()) hideTooltipsSoon();
    return TRUE;
}

}  // namespace

void keepTooltipsOffOpenMenus() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, mappedOrUnmapped, GINT_TO_POINTER(1),
                               nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, mappedOrUnmapped, nullptr, nullptr);
}

int tooltipsKeptOff() { return watch().keptOff; }

bool tooltipShown() {
    for (GtkWidget* tooltip : watch().tooltips)
        if (gtk_widget_get_mapped(tooltip)) return true;
    return false;
}

}  // namespace mirl
