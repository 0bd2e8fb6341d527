#include "gui/library/LibraryPageViews.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/icontheme.h>

#include "core/sites/PublicSuffix.h"
#include "gui/library/LibraryHeader.h"

#include "gui/library/AboutPage.h"
#include "gui/library/FavoritesView.h"
#include "gui/library/HistoryView.h"
#include "core/windows/WindowContext.h"
#include "gui/settings/SettingsView.h"

namespace mirl {

std::unique_ptr<Gtk::Widget> makeLibraryPageView(BrowserPage page, WindowContext& state,
                                                 WindowLibrary& library, const WindowActions& actions,
                                                 UserDefaults* defaults) {
    prepareBusyIndicatorPicture();
    // A tab restored on a settings page shows the settings at its section.
    if (const auto section = settingsSection(page))
        return std::make_unique<SettingsView>(state, actions, *section);
    switch (page) {
        case BrowserPage::history:
            return std::make_unique<HistoryView>(state, library, actions, defaults);
        case BrowserPage::favorites:
            return std::make_unique<FavoritesView>(state, library, defaults);
        case BrowserPage::cookies:
            return std::make_unique<CookiePage>(state, actions, defaults);
        case BrowserPage::about:
            return std::make_unique<AboutPage>(state, actions, defaults);
        default: return nullptr;
    }
}

void prepareLibraryPagesAhead() {
    static bool prepared = false;
    auto display = Gdk::Display::get_default();
    if (prepared || !display) return;
    prepared = true;
    installLibraryStyles();
    publicSuffixRules();
    // Kept: a widget kind's class is made once.
    for (GType kind : {GTK_TYPE_CHECK_BUTTON, GTK_TYPE_SPINNER, GTK_TYPE_GESTURE_CLICK, GTK_TYPE_POPOVER_MENU})
        g_type_class_ref(kind);
}

void prepareBusyIndicatorPicture() {
    static bool prepared = false;
    auto display = Gdk::Display::get_default();
    if (prepared || !display) return;
    prepared = true;
    auto theme = Gtk::IconTheme::get_for_display(display);
    if (auto icon = theme->lookup_icon("process-working-symbolic", std::vector<Glib::ustring>{}, 16, 1,
                                       Gtk::TextDirection::NONE, Gtk::IconLookupFlags{})) {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(GDK_PAINTABLE(icon->gobj()), GDK_SNAPSHOT(snapshot), 16, 16);
        if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) gsk_render_node_unref(node);
    }
}

void prepareLibraryPagesAfterFirstFrame(Gtk::Widget& window) {
    // The styles go in now, before the window is styled: a style sheet added once it shows makes
    // every window work out its styles, lay out and draw all of itself again.
    installLibraryStyles();
    window.signal_realize().connect([&window] {
        auto clock = window.get_frame_clock();
        if (!clock) return;
        // One frame is enough: the handler takes itself off (which frees its id) at the first.
        auto* handler = new gulong(0);
        *handler = g_signal_connect_data(
            clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock* painted, gulong* self) {
                g_signal_handler_disconnect(painted, *self);
                Glib::signal_idle().connect_once([] { prepareLibraryPagesAhead(); }, Glib::PRIORITY_LOW);
            }),
            handler, +[](gpointer id, GClosure*) { delete static_cast<gulong*>(id); }, GConnectFlags{});
    });
}

}  // namespace mirl
