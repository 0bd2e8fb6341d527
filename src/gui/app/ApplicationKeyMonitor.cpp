#include "gui/app/ApplicationKeyMonitor.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/gestureclick.h>

#include <deque>
#include <utility>

#include "core/base/GLibHandle.h"
#include "core/base/Lifetime.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/TabSwitcher.h"
#include "gui/omnibar/OmnibarOverlay.h"
#include "gui/page/RecentInput.h"
#include "gui/page/WindowPageKeys.h"
#include "gui/ui/KeyWindow.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "web/WebKitAdapter.h"

namespace mirl {

namespace {

void notePreedit(GtkText* text, const char* preedit, gpointer) {
    g_object_set_data(G_OBJECT(text), "mirl-composing", GINT_TO_POINTER(preedit && *preedit ? 1 : 0));
}

// Whether an input method is composing text in the window's focused field. GTK tells a field's
// preedit only through its signal, so a field is followed from the first key it sees.
bool focusedFieldComposing(GtkWindow* window) {
    GtkWidget* focus = gtk_window_get_focus(window);
    if (!focus || !GTK_IS_TEXT(focus)) return false;
    if (!g_object_get_data(G_OBJECT(focus), "mirl-preedit-followed")) {
        g_object_set_data(G_OBJECT(focus), "mirl-preedit-followed", GINT_TO_POINTER(1));
        g_signal_connect(focus, "preedit-changed", G_CALLBACK(notePreedit), nullptr);
    }
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(focus), "mirl-composing")) != 0;
}

class WindowKeyTarget final : public KeyRuleTarget {
public:
    explicit WindowKeyTarget(MirlBrowserWindow& window) : window_(window), state_(window.state()) {}

    bool isBrowserWindow() const override { return true; }
    bool onboardingVisible() const override { return state_.application.onboardingVisible.get(); }
    bool isKeyWindow() const override { return mirl::isKeyWindow(window_); }
    bool hasAttachedSheet() const override { return window_.hasAttachedSheet(); }
    bool omnibarVisible() const override { return state_.omnibar.visible.get(); }
    // The address bar's own field, not any text field of the window (the find bar's, say).
    bool omnibarFieldFocused() const override { return window_.omnibar().panel().field().isFocused(); }
    bool runPopupNoticeShortcut(const KeyEvent& event) override {
        return state_.feedback.handleKeyEvent(noticeKeyPress(event, gdk_keyval_to_unicode(event.key)));
    }
    // Site shortcuts and the Escapes of the page, for the event the window's controller holds.
    bool handleWindowKeys(const KeyEvent&) override { return pageKeys && *pageKeys && (*pageKeys)(); }
    bool handleSwitcherKeys(const KeyEvent& event) override {
        SwitcherKey key;
        key.type = event.type == KeyEvent::Type::Down ? SwitcherKey::Type::down
                   : event.type == KeyEvent::Type::Up ? SwitcherKey::Type::up
                                                      : SwitcherKey::Type::modifiers;
        key.key = event.key;
        key.control = event.modifiers & KeyEvent::Control;
        key.shift = event.modifiers & KeyEvent::Shift;
        key.other = event.modifiers & (KeyEvent::Alt | KeyEvent::Super);
        if (state_.tabSwitcher().handle(key, focusedFieldComposing(GTK_WINDOW(window_.gobj())))) return true;
        return WebKitAdapter::routeInspectorKeyEquivalent(event, state_, state_.sidebar, &window_);
    }
    void closeOmnibar() override { state_.omnibar.visible = false; }
    bool omnibarBufferedInput() const override { return state_.omnibar.bufferedInput; }
    void setOmnibarBufferedInput(bool buffered) override { state_.omnibar.bufferedInput = buffered; }
    std::string omnibarQuery() const override { return state_.omnibar.editing.query.get(); }
    void setOmnibarQuery(const std::string& query) override { state_.omnibar.setQuery(query); }

    const std::function<bool()>* pageKeys = nullptr;

private:
    MirlBrowserWindow& window_;
    BrowserWindowState& state_;
};

unsigned modifiersOf(Gdk::ModifierType state) {
    unsigned out = 0;
    if ((state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType{}) out |= KeyEvent::Shift;
    if ((state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType{}) out |= KeyEvent::Control;
    if ((state & Gdk::ModifierType::ALT_MASK) != Gdk::ModifierType{}) out |= KeyEvent::Alt;
    if ((state & Gdk::ModifierType::SUPER_MASK) != Gdk::ModifierType{}) out |= KeyEvent::Super;
    return out;
}

KeyEvent keyEvent(KeyEvent::Type type, guint keyval, Gdk::ModifierType state) {
    KeyEvent event;
    event.type = type;
    event.key = gdk_keyval_to_lower(keyval);
    event.modifiers = modifiersOf(state);
    if (gunichar c = gdk_keyval_to_unicode(keyval)) {
        char text[8] = {};
        g_unichar_to_utf8(c, text);
        event.characters = text;
    }
    return event;
}

bool isAlt(guint keyval) {
    return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R || keyval == GDK_KEY_Meta_L;
}

GtkWidget* menuBarOf(Gtk::Window& window) {
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window.gobj())); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU_BAR(child)) return child;
    return nullptr;
}

bool holdsShownPopover(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if ((GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) || holdsShownPopover(child)) return true;
    return false;
}

// The per-window state of the monitor, kept on the window.
struct Monitor {
    MirlBrowserWindow& window;
    WindowKeyTarget target{window};
    KeyRepeatTracker keys;
    bool altHeld = false;
    // Alt is down with nothing else pressed since: its release alone shows or hides the bar.
    bool altAlone = false;
    Glib::RefPtr<Gtk::EventControllerFocus> menuFocus;
    WindowPageKeys pageKeys{window};
    // The last key presses seen, each with whether it was a repeat, held so that their
    // addresses stay theirs: the web view hands a press it did not use back to the window, and
    // that second delivery, after the key's release, is the same press again, not a new one.
    std::deque<std::pair<GdkEvent*, bool>> presses;
    // Routes the key event in hand to the page keys; empty between events.
    std::function<bool()> routePage;

    explicit Monitor(MirlBrowserWindow& w) : window(w) { target.pageKeys = &routePage; }
    ~Monitor() {
        for (auto& [event, repeat] : presses) gdk_event_unref(event);
    }

    // Whether the press in hand is a repeat; a press handed back keeps the answer it first had.
    bool pressRepeats(GdkEvent* event, unsigned key) {
        for (const auto& [seen, repeat] : presses)
            if (seen == event) return repeat;
        bool repeat = keys.pressed(key);
        if (!event) return repeat;
        if (presses.size() >= 8) {
            gdk_event_unref(presses.front().first);
            presses.pop_front();
        }
        presses.emplace_back(gdk_event_ref(event), repeat);
        return repeat;
    }

    bool handle(const KeyEvent& event, GtkEventControllerKey* controller, guint keyval,
                Gdk::ModifierType state) {
        routePage = [this, event, controller, keyval, state] {
            return pageKeys.route(controller, event.type == KeyEvent::Type::Down, keyval,
                                  static_cast<GdkModifierType>(state), event.repeat);
        };
        bool used = handleApplicationKeyEvent(event, target);
        routePage = nullptr;
        return used;
    }

    bool menuBarHasFocus() const { return menuFocus && menuFocus->contains_focus(); }
    // One of the bar's menus is open. The bar's items keep the focus after their menu closed,
    // so the focus alone doesn't say the bar is in use.
    bool menuOpen() {
        auto* bar = menuBarOf(window);
        return bar && holdsShownPopover(bar);
    }

    void showMenuBar() {
        if (window.get_show_menubar()) return;
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window.gobj()));
        focusBefore = GObjectRef<GtkWidget>::retain(focus);
        window.set_show_menubar(true);
        if (auto* bar = menuBarOf(window)) {
            // Hide again once focus has been in the bar or its menus and has left them.
            menuFocus = Gtk::EventControllerFocus::create();
            menuFocus->signal_leave().connect([this] {
                beforeNextFrame(lifetime.guard([](Monitor& self) {
                    if (!self.altHeld && !self.menuBarHasFocus()) self.hideMenuBar();
                }));
            });
            gtk_widget_add_controller(bar, GTK_EVENT_CONTROLLER(g_object_ref(menuFocus->gobj())));
        }
    }
    // A menu of the bar closed (an item chosen, a click elsewhere, Escape): unless another one
    // opened in its place, the bar has done its work.
    void menuClosed() {
        beforeNextFrame(lifetime.guard([](Monitor& self) {
            if (!self.altHeld && !self.menuOpen()) self.hideMenuBar();
        }));
    }
    void hideMenuBar() {
        if (!window.get_show_menubar()) return;
        // The focus goes back where it was before the bar came, if that is still in the window.
        auto before = std::exchange(focusBefore, {});
        // The focus may be on an entry of a menu that just closed, or left on the bar's item
        // once it did: either is inside the bar, which is going.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window.gobj()));
        GtkWidget* bar = menuBarOf(window);
        const bool barFocused =
            menuBarHasFocus() || (focus && bar && (focus == bar || gtk_widget_is_ancestor(focus, bar)));
        if (bar && menuFocus) gtk_widget_remove_controller(bar, GTK_EVENT_CONTROLLER(menuFocus->gobj()));
        menuFocus.reset();
        window.set_show_menubar(false);
        if (!barFocused) return;
        if (before.get() && gtk_widget_get_root(before.get()) == GTK_ROOT(window.gobj()) &&
            gtk_widget_get_mapped(before.get()))
            gtk_widget_grab_focus(before.get());
        else
            // Nothing of the bar keeps the keys once it is hidden: the window takes them.
            gtk_root_set_focus(GTK_ROOT(window.gobj()), nullptr);
    }

    GObjectRef<GtkWidget> focusBefore;
    Lifetime<Monitor> lifetime{this};
};

const char* const monitorKey = "mirl-key-monitor";

// Every menu that goes, whoever closed it: one of a window's menu bar tells the window's monitor.
gboolean popoverUnmapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!widget || !GTK_IS_POPOVER(widget)) return TRUE;
    GtkWidget* bar = gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU_BAR);
    GtkRoot* root = bar ? gtk_widget_get_root(bar) : nullptr;
    if (auto* monitor = root ? static_cast<Monitor*>(g_object_get_data(G_OBJECT(root), monitorKey)) : nullptr)
        monitor->menuClosed();
    if (bar) ApplicationKeyMonitor::menuBarMenuClosed().emit();
    return TRUE;
}

}  // namespace

bool ApplicationKeyMonitor::menuBarMenuOpen(Gtk::Window& window) {
    auto* bar = menuBarOf(window);
    return bar && holdsShownPopover(bar);
}

sigc::signal<void()>& ApplicationKeyMonitor::menuBarMenuClosed() {
    static sigc::signal<void()> closed;
    return closed;
}

std::unique_ptr<KeyRuleTarget> ApplicationKeyMonitor::target(MirlBrowserWindow& window) {
    return std::make_unique<WindowKeyTarget>(window);
}

void ApplicationKeyMonitor::attach(MirlBrowserWindow& window) {
    static const bool hooked = [] {
        g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
        g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, popoverUnmapped, nullptr,
                                   nullptr);
        return true;
    }();
    (void)hooked;
    auto* monitor = new Monitor(window);
    g_object_set_data_full(G_OBJECT(window.gobj()), monitorKey, monitor,
                           [](gpointer data) { delete static_cast<Monitor*>(data); });
    window.set_show_menubar(false);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto* controller = keys->gobj();
    keys->signal_key_pressed().connect(
        [monitor, controller](guint keyval, guint, Gdk::ModifierType state) {
            auto event = keyEvent(KeyEvent::Type::Down, keyval, state);
            event.repeat = monitor->pressRepeats(
                gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)), event.key);
            RecentInput::recordKey(keyval, state, event.repeat);
            // The bar comes on a lone press and release of Alt, never while Alt is held for a
            // chord (Alt+Left goes back without it).
            if (isAlt(keyval)) {
                if (!event.repeat) {
                    monitor->altHeld = true;
                    monitor->altAlone = true;
                }
            } else {
                monitor->altAlone = false;
                if (keyval == GDK_KEY_Escape && event.modifiers == 0 && !monitor->menuOpen() &&
                    monitor->window.get_show_menubar()) {
                    monitor->hideMenuBar();
                    return true;
                }
            }
            // F10 shows the bar; the window's own F10 then opens its first menu.
            if (keyval == GDK_KEY_F10 && event.modifiers == 0) monitor->showMenuBar();
            return monitor->handle(event, controller, keyval, state);
        },
        false);
    keys->signal_key_released().connect([monitor, controller](guint keyval, guint, Gdk::ModifierType state) {
        auto event = keyEvent(KeyEvent::Type::Up, keyval, state);
        monitor->keys.released(event.key);
        if (isAlt(keyval)) {
            monitor->altHeld = false;
            if (std::exchange(monitor->altAlone, false)) {
                if (!monitor->window.get_show_menubar())
                    monitor->showMenuBar();
                else if (!monitor->menuOpen())
                    monitor->hideMenuBar();
            }
        }
        monitor->handle(event, controller, keyval, state);
    });
    keys->signal_modifiers().connect(
        [monitor](Gdk::ModifierType state) {
            KeyEvent event;
            event.type = KeyEvent::Type::Modifiers;
            event.modifiers = modifiersOf(state);
            return handleApplicationKeyEvent(event, monitor->target);
        },
        false);
    window.add_controller(keys);
    // Clicks too, for commands that need the user's gesture.
    auto clicks = Gtk::GestureClick::create();
    clicks->set_button(0);
    clicks->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    clicks->signal_pressed().connect([monitor, clicks = clicks.get()](int, double x, double y) {
        RecentInput::recordClick(clicks->get_current_button(), true);
        // A click makes a held Alt part of a chord; one outside the shown bar puts it away.
        monitor->altAlone = false;
        if (!monitor->window.get_show_menubar()) return;
        auto* bar = menuBarOf(monitor->window);
        auto* picked = monitor->window.pick(x, y);
        if (bar && picked && (picked->gobj() == bar || gtk_widget_is_ancestor(picked->gobj(), bar))) return;
        if (!monitor->menuOpen()) monitor->hideMenuBar();
    });
    clicks->signal_released().connect([clicks = clicks.get()](int, double, double) {
        RecentInput::recordClick(clicks->get_current_button(), false);
    });
    window.add_controller(clicks);
    // Keys released while another window had the focus never come back.
    window.property_is_active().signal_changed().connect([monitor] {
        if (!monitor->window.is_active()) {
            monitor->keys.reset();
            monitor->altHeld = false;
            monitor->altAlone = false;
        }
    });
}

}  // namespace mirl
