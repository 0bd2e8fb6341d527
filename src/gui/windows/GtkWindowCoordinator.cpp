/*
 * Keeps the GTK windows that belong to the browser's window states, along with the About and
 * settings windows, and turns toolkit events into calls on the shared coordinator. A window is
 * made by makeWindow, which connects its close, focus, full-screen and size signals; closing runs
 * through closeRequested, and releaseWindow takes the window out of the map and destroys it later
 * from the main loop. lastKeyWindow_ and aboutReturnWindow_ are plain pointers without ownership,
 * so they have to be cleared before their window goes. When an auxiliary window that was key
 * hides, an idle callback decides which window gets the focus.
 */
#include "gui/windows/GtkWindowCoordinator.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <giomm/simpleaction.h>
#include <glibmm/main.h>

#include <utility>

#include "core/app/BrowserApplication.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/ui/KeyWindow.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

// The base class receives this object as its WindowHost. That works because WindowHost is declared
// first among the bases and is therefore already constructed.
GtkWindowCoordinator::GtkWindowCoordinator(Glib::RefPtr<Gtk::Application> gtkApplication,
                                           BrowserApplication& application)
    : BrowserWindowCoordinator(application, *this),
      gtkApplication_(std::move(gtkApplication)),
      chromeSettings_(&application.environment().defaults, &application.environment().desktop) {
    installActions();
    // Captures nothing of the coordinator, so the function does not depend on its lifetime.
    application.copyText = [](const std::string& text) {
        if (auto display = Gdk::Display::get_default()) display->get_clipboard()->set_text(text);
    };
}

GtkWindowCoordinator::~GtkWindowCoordinator() {
    // The actions capture this object, so they must not outlive it. Only those added here are
    // removed; an action the menus defined was never recorded.
    for (const auto& name : installedActions_) gtkApplication_->remove_action(name);
    // Set before any window is destroyed: the About and settings windows go after this body, and a
    // hide signal from them must not schedule another focus return.
    terminating = true;
    pendingFocusReturn_.disconnect();
    windows_.clear();
}

void GtkWindowCoordinator::installActions() {
    // The window commands, for the menus and for other programs over the session bus; a
    // command the menus already define is left to them.
    auto add = [this](const std::string& name, std::function<void()> run) {
        if (gtkApplication_->lookup_action(name)) return;
        gtkApplication_->add_action(name, std::move(run));
        installedActions_.push_back(name);
    };
    add("new-window", [this] { newWindow(std::nullopt, std::nullopt, false); });
    add("new-private-window", [this] { newPrivateWindow(); });
    add("reopen-closed-window", [this] { reopenLastClosedWindow(); });
    add("close-window", [this] {
        // Goes through the window's close request, so the command asks the same questions as the
        // close button.
        if (auto* state = activeWindowState())
            if (auto* window = windowFor(*state)) window->close();
    });
    add("about", [this] { showAbout(); });
    add("settings", [this] {
        if (auto* state = activeWindowState()) showSettings(*state, "");
    });
}

MirlBrowserWindow* GtkWindowCoordinator::windowFor(const BrowserWindowState& state) const {
    auto found = windows_.find(state.id);
    return found == windows_.end() ? nullptr : found->second.get();
}

void GtkWindowCoordinator::makeWindow(BrowserWindowState& state) {
    // The lookup inserts an empty entry for a new id, and an entry already filled means the window
    // exists. A second call for the same state therefore changes nothing.
    auto& window = windows_[state.id];
    if (window) return;
    window = std::make_unique<MirlBrowserWindow>(state);
    gtkApplication_->add_window(*window);
    auto* made = window.get();
    // Connected ahead of GTK's default handler, so that returning true keeps the window open.
    made->signal_close_request().connect([this, made] { return closeRequested(*made); }, false);
    watchKeyWindow(*made, [this, made](bool key) {
        if (key) {
            // The bookkeeping comes first, so lastKeyWindow_ already names this window when the
            // shared coordinator reacts.
            windowBecameKey(*made);
            windowDidBecomeKey(made->state());
        } else
            windowDidResignKey(made->state());
    });
    made->property_fullscreened().signal_changed().connect([this, made] {
        if (made->is_fullscreen())
            windowDidEnterFullScreen(made->state());
        else
            windowDidExitFullScreen(made->state());
    });
    // GTK 4 updates the default size as the user resizes a window, which makes these two
    // properties the resize notification.
    made->property_default_width().signal_changed().connect([this, made] { windowDidResize(made->state()); });
    made->property_default_height().signal_changed().connect([this, made] { windowDidResize(made->state()); });
}

bool GtkWindowCoordinator::closeRequested(MirlBrowserWindow& window) {
    auto& state = window.state();
    // The second pass after a confirmed question: the flag set in the alert's answer lets the
    // close through without asking again. The exchange clears it, so it counts for one request
    // only.
    if (std::exchange(window.closeConfirmed, false)) {
        windowWillClose(state);
        return false;
    }
    CloseQuestion question;
    switch (windowShouldClose(state, &question)) {
        case CloseDecision::close:
            windowWillClose(state);
            return false;
        case CloseDecision::refuse:
            return true;
        case CloseDecision::ask:
            break;
    }
    DestructiveAlert::AlertTexts texts;
    texts.message = question.message;
    texts.informativeText = question.informative;
    texts.buttons = {"close window", "cancel"};
    texts.destructiveButton = 0;
    texts.cancelButton = 1;
    texts.suppressionTitle = "don’t ask again";
    // Paired with sheetDidEnd in the answer below, which is skipped only when the window has
    // already left the map.
    window.sheetDidBegin();
    // The window may go while the question shows: reach it again by its state's id.
    const Uuid id = state.id;
    DestructiveAlert::presentSuppressibleAlert(&window, texts, [this, id](int response, bool stop) {
        auto found = windows_.find(id);
        if (found == windows_.end()) return;
        MirlBrowserWindow& target = *found->second;
        target.sheetDidEnd();
        // The "don't ask again" choice is passed on whichever button was pressed.
        if (answerCloseQuestion(response == 1000, stop)) {
            target.closeConfirmed = true;
            // Enters closeRequested again, this time with closeConfirmed set.
            target.close();
        }
    });
    // The alert answers later, so this request is stopped for now.
    return true;
}

void GtkWindowCoordinator::releaseWindow(std::shared_ptr<BrowserWindowState> state) {
    auto found = windows_.find(state->id);
    if (found == windows_.end()) return;
    // Ownership moves out before the entry is erased, so erasing does not destroy the window here.
    // It becomes a shared pointer because the idle slot must be copyable.
    std::shared_ptr<MirlBrowserWindow> window(std::move(found->second));
    windows_.erase(found);
    // Both pointers are compared by address later on, and lastKeyWindow_ is also dereferenced, so
    // neither may keep naming a window that is going.
    if (lastKeyWindow_ == window.get()) lastKeyWindow_ = nullptr;
    if (aboutReturnWindow_ == window.get()) aboutReturnWindow_ = nullptr;
    gtkApplication_->remove_window(*window);
    // The window goes after its close handler has returned; its state goes with it, after it:
    // the window's views read the state while they are taken down.
    struct Going {
        // Members are destroyed in reverse order of declaration: the window below goes first, then
        // this state. Swapping the two lines would break that.
        std::shared_ptr<BrowserWindowState> state;
        std::shared_ptr<MirlBrowserWindow> window;
    };
    // The empty callback does nothing itself; dropping its capture once it has run destroys the
    // pair.
    Glib::signal_idle().connect_once([going = std::make_shared<Going>(Going{std::move(state), std::move(window)})] {});
}

void GtkWindowCoordinator::present(BrowserWindowState& state) {
    if (auto* window = windowFor(state)) presentOwnWindow(*window);
}

void GtkWindowCoordinator::orderOut(BrowserWindowState& state) {
    if (auto* window = windowFor(state)) window->hide();
}

bool GtkWindowCoordinator::isVisible(const BrowserWindowState& state) const {
    auto* window = windowFor(state);
    return window && window->get_visible() && !window->isMinimized();
}

void GtkWindowCoordinator::setOnboardingLock(BrowserWindowState& state, bool locked) {
    if (auto* window = windowFor(state)) window->setOnboardingLock(locked);
}

bool GtkWindowCoordinator::isActive() const {
    for (auto* window : gtkApplication_->get_windows())
        if (isKeyWindow(*window)) return true;
    return false;
}

bool GtkWindowCoordinator::auxiliaryWindowIsKey() const {
    return (about_ && isKeyWindow(*about_)) || (settings_ && isKeyWindow(*settings_));
}

void GtkWindowCoordinator::presentOwnWindow(Gtk::Window& window) {
    // A window asked for supersedes a focus return still to do, which would take the focus from
    // it as soon as the desktop had shown it.
    pendingFocusReturn_.disconnect();
    if (!window.get_application()) gtkApplication_->add_window(window);
    window.present();
}

void GtkWindowCoordinator::showAboutWindow() {
    if (!about_) {
        about_ = std::make_unique<AboutWindow>([this](const Url& url) { handleOpenURL(url); });
        gtkApplication_->add_window(*about_);
        watchAuxiliaryWindow(*about_);
    }
    presentOwnWindow(*about_);
}

void GtkWindowCoordinator::showSettingsWindow(BrowserWindowState& state, const std::string& section, bool rebuild) {
    if (!settings_) {
        settings_ = std::make_unique<MirlSettingsWindow>();
        gtkApplication_->add_window(*settings_);
        watchAuxiliaryWindow(*settings_);
        // A new window has no content yet, so the section is built whatever the caller asked. For
        // an existing window with rebuild false, the section argument is not used.
        rebuild = true;
    }
    if (rebuild) settings_->showSection(state, windowActions(state), section);
    settings_->placeOver(windowFor(state));
    presentOwnWindow(*settings_);
}

void GtkWindowCoordinator::closeSettingsWindow() {
    // Hiding triggers the hide handler, so the focus return runs here as well.
    if (settings_) settings_->hide();
}

void GtkWindowCoordinator::quit() { gtkApplication_->quit(); }

// ---- focus return ----

bool GtkWindowCoordinator::isBrowserWindow(const Gtk::Window* window) const {
    for (const auto& [id, browser] : windows_)
        if (browser.get() == window) return true;
    return false;
}

void GtkWindowCoordinator::watchAuxiliaryWindow(Gtk::Window& window) {
    auto* watched = &window;
    // Auxiliary windows only enter the focus bookkeeping; they have no window state to report to
    // the shared coordinator.
    watchKeyWindow(window, [this, watched](bool key) {
        if (key) windowBecameKey(*watched);
    });
    // Hiding takes the focus away before the hide signal; whether the window was key is read
    // from the bookkeeping, which still names it.
    window.signal_hide().connect([this, watched] { auxiliaryWindowHidden(*watched, lastKeyWindow_ == watched); });
}

void GtkWindowCoordinator::windowBecameKey(Gtk::Window& window) {
    // A window opened from another gives the focus back to it; it keeps its first one.
    if (&window == about_.get() && !aboutReturnWindow_ && lastKeyWindow_ && lastKeyWindow_ != &window &&
        lastKeyWindow_->get_visible())
        aboutReturnWindow_ = lastKeyWindow_;
    // For example, with browser window A key, opening About stores A as its return window.
    // Clicking window B and then About again changes lastKeyWindow_ but leaves A stored until
    // About hides.
    lastKeyWindow_ = &window;
}

void GtkWindowCoordinator::auxiliaryWindowHidden(Gtk::Window& window, bool wasKey) {
    if (terminating) return;
    Gtk::Window* back = nullptr;
    // Taken even when About was not key, so its next showing can record a new return window.
    if (&window == about_.get()) back = std::exchange(aboutReturnWindow_, nullptr);
    if (lastKeyWindow_ == &window) lastKeyWindow_ = nullptr;
    if (!wasKey) return;
    // After the current event, as the desktop settles the focus of the hidden window first.
    pendingFocusReturn_.disconnect();
    // Returning false makes the callback run once. Each hide replaces a return still waiting, so
    // at most one is pending.
    pendingFocusReturn_ = Glib::signal_idle().connect(
        [this, back] {
            returnFocus(back);
            return false;
        },
        viewUpdatePriority);
}

void GtkWindowCoordinator::returnFocus(Gtk::Window* window) {
    // Finds which window, if any, the desktop has made key since the hide.
    Gtk::Window* key = nullptr;
    for (auto* candidate : gtkApplication_->get_windows())
        if (isKeyWindow(*candidate)) key = candidate;
    // The return window may have gone meanwhile.
    if (window && window != about_.get() && window != settings_.get() && !isBrowserWindow(window)) window = nullptr;
    if (window && window->get_visible()) {
        // If settings is key by now it keeps the focus, while a key browser window gives way to
        // the stored return window.
        if (!key || isBrowserWindow(key)) window->present();
        return;
    }
    // With no usable return window, whatever is key stays key. Only when nothing is does the
    // focused browser window come forward.
    if (key) return;
    auto* state = focused();
    auto* native = state ? windowFor(*state) : nullptr;
    // A hidden browser window is not brought back just to receive the focus.
    if (!native || !native->get_visible()) return;
    // A page in full screen keeps the desktop as it is.
    for (const auto& open : application().windows.get())
        for (const auto& tab : open->tabs())
            if (auto page = tab->existingWebView(); page && page->isInElementFullscreen()) return;
    native->present();
}

}  // namespace mirl
