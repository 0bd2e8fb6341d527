/*
 * Sorts each key of a browser window between the page, the application's actions and the browser's
 * own commands, and keeps track of the keys a page holds down. A key goes first to the
 * captured-key tracker, then to the record of presses already forwarded, and only then to the
 * routing object, which calls back into the overrides here to ask about the window and to act.
 * Those callbacks work on the controller, keyval and modifiers that route() stores just before, so
 * forwarding works only during that call. When the focus leaves, held keys end through script
 * key-ups sent to the page.
 */
#include "gui/page/WindowPageKeys.h"

#include <webkit/webkit.h>

#include "core/downloads/tab/TabDownloads.h"
#include "core/base/GLibHandle.h"
#include "core/base/Resources.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/ui/KeyWindow.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

// Looks only at a page that already exists, so handling a key never makes a web view. A null tab,
// a tab without a page or a page of another kind gives nullptr.
GtkWidget* webViewOf(const std::shared_ptr<BrowserTab>& tab) {
    auto* page = tab ? dynamic_cast<WebKitPage*>(tab->existingWebView().get()) : nullptr;
    return page ? page->widget() : nullptr;
}

// Control plays the part of command and Super that of control: Ctrl+Shift gives command and shift,
// with option and control false.
ModifierKeys modifiersOf(GdkModifierType state) {
    ModifierKeys keys;
    keys.command = state & GDK_CONTROL_MASK;
    keys.option = state & GDK_ALT_MASK;
    keys.shift = state & GDK_SHIFT_MASK;
    keys.control = state & GDK_SUPER_MASK;
    return keys;
}

}  // namespace

WindowPageKeys::WindowPageKeys(MirlBrowserWindow& window)
    : window_(window),
      routing_(*this, window.state().application.environment().clock,
               window.state().application.environment().mainQueue),
      captured_([this](const void* page, const std::vector<PageKeyEvent>& keyUps) { releaseKeys(page, keyUps); }) {
    // Keys held in a page when the window loses the focus are let go.
    active_ = window_.property_is_active().signal_changed().connect([this] {
        // The signal reports both directions; gaining the focus needs nothing.
        if (window_.is_active()) return;
        routing_.resignKey();
        captured_.releaseAll();
    });
    // And when the focus moves from the page to another part of the window.
    focus_ = window_.property_focus_widget().signal_changed().connect([this] { captured_.attach(focusedPage()); });
}

// The handlers capture `this` while the signals belong to the window and its tabs, so every
// connection is cut before the members go.
WindowPageKeys::~WindowPageKeys() {
    active_.disconnect();
    focus_.disconnect();
    for (auto& [id, connection] : answers_) connection.disconnect();
}

// The pointer is an identity to compare, not a page to call: releaseKeys() looks for it among the
// window's tabs before it touches one. It is nullptr while the focus is elsewhere in the window.
const void* WindowPageKeys::focusedPage() const {
    auto tab = selectedTab();
    return tab && pageHasFocus() ? tab->existingWebView().get() : nullptr;
}

// The tab may have closed or lost its page since the keys went down, so the page is searched for
// by address. With no match nothing is sent. All key-ups travel in one script call, in the order
// given.
void WindowPageKeys::releaseKeys(const void* page, const std::vector<PageKeyEvent>& keyUps) {
    for (const auto& tab : window_.state().tabs()) {
        if (!tab || tab->existingWebView().get() != page) continue;
        JsonValue keys = JsonValue::array();
        for (const auto& up : keyUps) keys.push_back(JsonValue::object({{"key", up.key}, {"code", up.code}}));
        // From the browser's world, so the page can't tell the release apart from a forged one
        // of its own, nor stop it.
        tab->existingWebView()->callAsyncScript(pageScript("release-keys.js"), JsonValue::object({{"keys", keys}}),
                                                ScriptWorld::client, nullptr);
        return;
    }
}

bool WindowPageKeys::route(GtkEventControllerKey* controller, bool down, guint keyval, GdkModifierType state,
                           bool repeat) {
    // Read once at the start, so the download check and the tracker below judge the key by the
    // same page.
    const void* page = focusedPage();
    // A key pressed in the page is not the click that a download may come from.
    if (down && page)
        if (auto tab = selectedTab())
            if (auto* downloads = TabDownloads::of(*tab)) downloads->clickOrigin.reset();
    PageKeyEvent held;
    held.type = down ? PageKeyEvent::Type::down : PageKeyEvent::Type::up;
    GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    bool keyEvent = current && (gdk_event_get_event_type(current) == GDK_KEY_PRESS ||
                                gdk_event_get_event_type(current) == GDK_KEY_RELEASE);
    // The hardware key, the same for the press and the release whatever the modifiers.
    held.keycode = keyEvent ? gdk_key_event_get_keycode(current) : keyval;
    // Keeps the case as typed: Shift+A gives "A" here, while the routing key further down gets
    // "a". Return maps to a control character, so it takes the second branch and gives its name,
    // "Return".
    if (gunichar c = gdk_keyval_to_unicode(keyval); c && !g_unichar_iscntrl(c)) {
        // g_unichar_to_utf8 writes at most six bytes and no terminator; the zeroed buffer supplies
        // it.
        char text[8] = {};
        g_unichar_to_utf8(c, text);
        held.key = text;
    } else if (const char* name = gdk_keyval_name(keyval)) {
        held.key = name;
    }
    held.command = state & GDK_CONTROL_MASK;
    held.escape = keyval == GDK_KEY_Escape;
    // The late release of a key the page was already told of goes nowhere.
    if (captured_.handle(held, page)) {
        // The tracker has dealt with this key, so its forwarded press is finished too. A leftover
        // entry would send a later release down the branch below.
        forwardedDowns_.erase(gdk_keyval_to_lower(keyval));
        return true;
    }
    // The window's controller keeps the release of a key whose press it took: a page that was
    // given the press gets the release too.
    if (!down && keyval != GDK_KEY_Escape && forwardedDowns_.erase(gdk_keyval_to_lower(keyval))) {
        // The set holds lower-case keyvals, so a press as "A" still matches a release as "a" when
        // Shift was let go in between. The entry is already erased here, so one press accounts for
        // one release, even after repeats. Without a view the key still counts as used.
        if (GtkWidget* view = webViewOf(selectedTab())) gtk_event_controller_key_forward(controller, view);
        return true;
    }
    PageKey key;
    key.type = down ? PageKey::Type::down : PageKey::Type::up;
    key.escape = keyval == GDK_KEY_Escape;
    // Lower case, with Shift told only by the modifiers: Ctrl+Shift+T gives "t". Keys without a
    // printable character, such as the arrows or Return, leave the text empty.
    if (gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval)); c && !g_unichar_iscntrl(c)) {
        char text[8] = {};
        g_unichar_to_utf8(g_unichar_tolower(c), text);
        key.key = text;
    }
    key.modifiers = modifiersOf(state);
    key.repeat = repeat;
    auto* controllerBase = GTK_EVENT_CONTROLLER(controller);
    // GDK counts milliseconds, the routing seconds: 12500 becomes 12.5.
    key.time = gtk_event_controller_get_current_event_time(controllerBase) / 1000.0;
    key.identity = gtk_event_controller_get_current_event(controllerBase);
    // sendToPage() and offerToMenus() read these three during the call below. The controller is
    // cleared straight after it, so a sendToPage() outside a key event stops at its null check.
    controller_ = controller;
    keyval_ = keyval;
    state_ = state;
    bool used = routing_.route(key);
    controller_ = nullptr;
    return used;
}

bool WindowPageKeys::onboardingVisible() const { return window_.state().application.onboardingVisible.get(); }
bool WindowPageKeys::hasAttachedSheet() const { return window_.hasAttachedSheet(); }
bool WindowPageKeys::isKeyWindow() const { return mirl::isKeyWindow(window_); }
bool WindowPageKeys::omnibarVisible() const { return window_.state().omnibar.visible.get(); }
bool WindowPageKeys::findVisible() const { return window_.state().find.visible.get(); }
bool WindowPageKeys::sidebarVisible() const { return window_.state().sidebar.sidebarVisible.get(); }
std::shared_ptr<BrowserTab> WindowPageKeys::selectedTab() const { return window_.state().selectedTab(); }

bool WindowPageKeys::pageHasFocus() const {
    auto tab = selectedTab();
    return tab && tab->existingWebView() && window_.pageHasFocus(*tab->existingWebView());
}

void WindowPageKeys::sendToPage(const PageKey& key) {
    auto tab = selectedTab();
    GtkWidget* view = webViewOf(tab);
    if (!view || !controller_) return;
    // Subscribed before the key is forwarded, so the page's answer finds its listener. Only
    // presses with command are listened for.
    if (key.type == PageKey::Type::down && key.modifiers.command) listenForAnswers(*tab);
    // Escape is left out because route() passes its release through the routing as well, instead
    // of forwarding it by this record.
    if (key.type == PageKey::Type::down && !key.escape) forwardedDowns_.insert(gdk_keyval_to_lower(keyval_));
    gtk_event_controller_key_forward(controller_, view);
}

// Keeps one connection for each tab. A new id gets an empty connection, which reports itself as
// not connected, so the first call subscribes and later ones return early. The id is copied into
// the handler, which therefore needs no reference to the tab.
void WindowPageKeys::listenForAnswers(BrowserTab& tab) {
    auto& connection = answers_[tab.id];
    if (connection.connected()) return;
    connection = tab.siteShortcutAnswered.connect([this, id = tab.id](const std::string& key, bool claimed) {
        routing_.handleSiteShortcutReply(key, id, claimed);
    });
}

bool WindowPageKeys::activateAccelerator(const std::string& accelerator) {
    auto application = window_.get_application();
    if (!application) return false;
    for (const auto& detailed : application->get_actions_for_accel(accelerator)) {
        // Application actions only ("app.find"); the window has none of its own bound to keys.
        if (detailed.rfind("app.", 0) != 0) continue;
        // Drops the four characters of "app.", so "app.find" is looked up as "find". A disabled or
        // unknown action is passed over and the next one bound to the same keys gets its turn.
        std::string name = detailed.substr(4);
        auto action = application->lookup_action(name);
        if (!action || !action->get_enabled()) continue;
        application->activate_action(name);
        return true;
    }
    return false;
}

// Builds the accelerator from the stored event, not from the argument. The mask drops locks and
// the keyval is lowered, so Ctrl+F with Caps Lock on still gives "<Control>f".
bool WindowPageKeys::offerToMenus(const PageKey&) {
    auto mods = static_cast<GdkModifierType>(state_ & gtk_accelerator_get_default_mod_mask());
    GCharHandle name(gtk_accelerator_name(gdk_keyval_to_lower(keyval_), mods));
    std::string accelerator = name ? name.get() : "";
    return !accelerator.empty() && activateAccelerator(accelerator);
}

// An application action bound to the key comes first, and the commands below run only when none
// did. A key not listed here does nothing.
void WindowPageKeys::performBrowserShortcut(const std::string& key, const PageKey&) {
    if (activateAccelerator("<Control>" + key)) return;
    if (key == "a") {
        if (auto* view = webViewOf(selectedTab()))
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), WEBKIT_EDITING_COMMAND_SELECT_ALL);
        return;
    }
    // No menu item took the key: the window runs the command itself.
    auto& state = window_.state();
    if (key == "s") {
        // The window's change handling follows the new value.
        state.sidebar.sidebarVisible = !state.sidebar.sidebarVisible.get();
    } else if (key == "d") {
        if (auto tab = state.selectedTab()) state.library.bookmarkCurrentPage(tab.get(), std::nullopt);
    } else if (key == "f") {
        state.find.visible = true;
        // A fresh id changes the state even when the find bar is already open, which setting
        // `visible` to true again would not.
        state.find.focusID = Uuid::make();
    } else if (key == "l") {
        state.showOmnibar(false);
    } else if (key == "r") {
        if (auto tab = state.selectedTab()) tab->reload();
    }
}

void WindowPageKeys::postNotice(Notice kind, const std::string& text, std::chrono::nanoseconds duration) {
    if (kind == Notice::pointer) window_.state().feedback.post(BrowserNotice::Kind::pointer, "pointer", text, duration);
    else window_.state().feedback.post(BrowserNotice::Kind::info, "info", text, duration);
}

}  // namespace mirl
