/*
 * Turns GTK's window, focus and surface signals into the desktop model's events. Windows added to
 * the application get a record in windows_, which supplies the identity sent with window events,
 * while the toolkit's list of toplevels decides whether the program as a whole is active. Changes
 * of focus or of the window lists end in check(), which compares the focus with applicationActive
 * and emits only on a change. Gaining focus counts at once; losing it waits in pending_. Handlers
 * hold a plain pointer to the feed, so the destructor disconnects them and cancels the waiting
 * task.
 */
#include "gui/app/ApplicationActivityFeed.h"

#include <gdk/gdk.h>
#include <gtkmm/window.h>

#include "gui/settings/MirlSettingsWindow.h"
#include "gui/ui/KeyWindow.h"
#include "gui/windows/MirlBrowserWindow.h"

namespace mirl {

ApplicationActivityFeed::ApplicationActivityFeed(const Glib::RefPtr<Gtk::Application>& application,
                                                 Desktop& desktop, MainQueue& queue)
    : application_(application), desktop_(desktop), queue_(queue) {
    added_ = application_->signal_window_added().connect([this](Gtk::Window* window) {
        watch(window);
        check();
    });
    removed_ = application_->signal_window_removed().connect([this](Gtk::Window* window) {
        if (auto found = windows_.find(window); found != windows_.end()) {
            // Copied out because the record is erased before the event is emitted; a listener that
            // opens or closes windows then meets a map without the departed one.
            const void* identity = found->second.identity;
            for (auto& connection : found->second.connections) connection.disconnect();
            unwatchSurface(found->second);
            windows_.erase(found);
            desktop_.windowWillClose.emit(identity);
        }
        check();
    });
    // Windows added before the feed existed sent their signal too early for the handler above.
    for (auto* window : application_->get_windows()) watch(window);
    // The toolkit owns this list and lends it, so the feed takes its own reference.
    toplevels_ = GObjectRef<GListModel>::retain(gtk_window_get_toplevels());
    toplevelsHandler_ = g_signal_connect_swapped(toplevels_.get(), "items-changed",
                                                 G_CALLBACK(+[](ApplicationActivityFeed* feed) {
                                                     feed->watchToplevels();
                                                     feed->check();
                                                 }),
                                                 this);
    watchToplevels();
}

ApplicationActivityFeed::~ApplicationActivityFeed() {
    if (pending_) queue_.cancel(*pending_);
    added_.disconnect();
    removed_.disconnect();
    g_signal_handler_disconnect(toplevels_.get(), toplevelsHandler_);
    unwatchToplevels();
    for (auto& [window, watched] : windows_) {
        for (auto& connection : watched.connections) connection.disconnect();
        unwatchSurface(watched);
    }
}

void ApplicationActivityFeed::watch(Gtk::Window* window) {
    // A second call for the same window must not connect its handlers twice.
    if (!window || windows_.contains(window)) return;
    Watched& watched = windows_[window];
    // A browser window is known to its model by its native-window side.
    if (auto* browser = dynamic_cast<MirlBrowserWindow*>(window)) {
        // Identities are compared as bare addresses, and a base class part of an object can lie at
        // another address than its Gtk::Window part, so the cast has to name the right base.
        watched.identity = static_cast<const NativeWindow*>(browser);
        watched.kind = Desktop::WindowKind::browser;
    } else {
        watched.identity = window;
        if (dynamic_cast<MirlSettingsWindow*>(window)) watched.kind = Desktop::WindowKind::settings;
    }
    for (auto& connection : watchKeyWindow(*window, [this, window](bool key) { keyChanged(window, key); }))
        watched.connections.push_back(connection);
    // The surface that tells of minimizing comes and goes with the window's realization.
    watched.connections.push_back(window->signal_realize().connect([this, window] { watchSurface(window); }));
    watched.connections.push_back(window->signal_unrealize().connect([this, window] {
        if (auto found = windows_.find(window); found != windows_.end()) unwatchSurface(found->second);
    }));
    // A window that is already realized won't send the signal again; for one that isn't, this
    // finds no surface and returns.
    watchSurface(window);
}

void ApplicationActivityFeed::watchSurface(Gtk::Window* window) {
    auto found = windows_.find(window);
    if (found == windows_.end()) return;
    Watched& watched = found->second;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->gobj()));
    if (!surface || !GDK_IS_TOPLEVEL(surface) || watched.surface.get() == surface) return;
    unwatchSurface(watched);
    watched.surface = GObjectRef<GdkSurface>::retain(surface);
    // The starting state is recorded, so a window that is minimized when first watched isn't
    // reported as having just become so.
    watched.minimized = gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED;
    // Freed by the destroy callback when the handler goes. The window pointer serves only as a key
    // into windows_ and is never followed.
    struct Target {
        ApplicationActivityFeed* feed;
        Gtk::Window* window;
    };
    watched.stateHandler = g_signal_connect_data(
        surface, "notify::state", G_CALLBACK(+[](GdkSurface* changed, GParamSpec*, gpointer data) {
            auto* target = static_cast<Target*>(data);
            auto found = target->feed->windows_.find(target->window);
            if (found == target->feed->windows_.end()) return;
            bool minimized = gdk_toplevel_get_state(GDK_TOPLEVEL(changed)) & GDK_TOPLEVEL_STATE_MINIMIZED;
            // The state also changes for reasons such as focus or maximizing, so only the step
            // from not minimized to minimized is reported; minimized to minimized is silent, and
            // restoring just updates the flag.
            bool became = minimized && !found->second.minimized;
            found->second.minimized = minimized;
            if (became) target->feed->desktop_.windowDidMiniaturize.emit(found->second.identity);
        }),
        new Target{this, window}, [](gpointer data, GClosure*) { delete static_cast<Target*>(data); },
        GConnectFlags(0));
}

void ApplicationActivityFeed::unwatchSurface(Watched& watched) {
    if (watched.surface && watched.stateHandler)
        g_signal_handler_disconnect(watched.surface.get(), watched.stateHandler);
    // Clearing both makes a repeated call do nothing, as when unrealizing is followed by removal.
    watched.stateHandler = 0;
    watched.surface.reset();
}

void ApplicationActivityFeed::keyChanged(Gtk::Window* window, bool key) {
    // The application's own activity first: whoever hears of the window may ask for it.
    check();
    // Looked up only after check(), whose listeners may have removed the window.
    auto found = windows_.find(window);
    if (found == windows_.end()) return;
    if (key)
        desktop_.windowDidBecomeKey.emit(found->second.identity, found->second.kind);
    else
        desktop_.windowDidResignKey.emit(found->second.identity);
}

void ApplicationActivityFeed::watchToplevels() {
    unwatchToplevels();
    for (guint i = 0, count = g_list_model_get_n_items(toplevels_.get()); i < count; ++i) {
        // The list model returns a new reference, which is adopted rather than retained a second
        // time.
        auto window = GObjectRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels_.get(), i)));
        // The application's own windows are watched with their identity.
        if (gtk_window_get_application(GTK_WINDOW(window.get())) == application_->gobj()) continue;
        for (const char* change : {"notify::is-active", "notify::visible"}) {
            unsigned long handler = g_signal_connect_swapped(
                window.get(), change, G_CALLBACK(+[](ApplicationActivityFeed* feed) { feed->check(); }),
                this);
            toplevelWatches_.emplace_back(window, handler);
        }
    }
}

void ApplicationActivityFeed::unwatchToplevels() {
    for (auto& [window, handler] : toplevelWatches_) g_signal_handler_disconnect(window.get(), handler);
    toplevelWatches_.clear();
}

bool ApplicationActivityFeed::anyActive() const {
    for (guint i = 0, count = g_list_model_get_n_items(toplevels_.get()); i < count; ++i) {
        auto window = GObjectRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels_.get(), i)));
        if (isKeyWindow(GTK_WINDOW(window.get()))) return true;
    }
    return false;
}

void ApplicationActivityFeed::check() {
    if (anyActive()) {
        if (pending_) queue_.cancel(*pending_);
        pending_.reset();
        if (!desktop_.applicationActive) {
            desktop_.applicationActive = true;
            desktop_.applicationDidBecomeActive.emit();
        }
        return;
    }
    // A countdown already running isn't restarted, so the time is measured from the first loss. If
    // focus goes at 0 ms and another window has it at 40 ms, the task is cancelled and no event is
    // sent; otherwise the application resigns after about 150 ms.
    if (!desktop_.applicationActive || pending_) return;
    pending_ = queue_.postAfter(settle, [this] {
        // The task is running, so its ID is spent and must not be cancelled later.
        pending_.reset();
        if (anyActive() || !desktop_.applicationActive) return;
        // Set before the event, so listeners that read the flag see the new value.
        desktop_.applicationActive = false;
        desktop_.applicationDidResignActive.emit();
    });
}

}  // namespace mirl
