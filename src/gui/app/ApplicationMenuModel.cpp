/*
 * Supplies the menus with what they show and carries out what they choose. menuState() and
 * dynamicMenuData() copy the present state of the application and its active window into plain
 * values, so a menu holds no pointers into either. The commands look up their target again when
 * they run, through activeWindow() or frontWindow(), and do nothing if it has gone, except that
 * openLink() opens a new window. Work that belongs to neither the windows nor the application
 * object goes through hooks, which may be unset.
 */
#include "gui/app/ApplicationMenuModel.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>

#include <algorithm>

#include "core/app/BrowserApplication.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/PageNavigation.h"
#include "core/web/PageZoom.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/page/PageContextMenu.h"
#include "gui/ui/KeyWindow.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "web/WebKitAdapter.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

// Null if there is no window, no selected tab, or no page in that tab, so callers need a single
// check.
PageNavigation* pageOf(BrowserWindowState* window) {
    if (!window) return nullptr;
    auto tab = window->selectedTab();
    return tab ? tab->webView() : nullptr;
}

}  // namespace

ApplicationMenuModel::ApplicationMenuModel(Glib::RefPtr<Gtk::Application> gtkApplication,
                                           BrowserApplication& application, GtkWindowCoordinator& coordinator)
    : gtkApplication_(std::move(gtkApplication)), application_(application), coordinator_(coordinator) {}

// The window with the keyboard focus wins. Without one, as when a settings window has it, the
// coordinator's focused window is taken, but only if it is still in the application's list. That
// pointer is compared and not followed, so one left over from a closed window gives null.
BrowserWindowState* ApplicationMenuModel::activeWindow() const {
    for (const auto& state : application_.windows.get())
        if (auto* window = coordinator_.windowFor(*state); window && isKeyWindow(*window)) return state.get();
    auto* focused = coordinator_.focused();
    for (const auto& state : application_.windows.get())
        if (state.get() == focused) return focused;
    return nullptr;
}

// For callers that need some window even when none is active; null only when the application has
// no windows.
WindowContext* ApplicationMenuModel::activeOrFirstWindow() const {
    if (auto* window = activeWindow()) return window;
    return application_.windows->empty() ? nullptr : application_.windows->front().get();
}

// For commands whose result the user should see at once: the window is shown before the command
// changes it. It doesn't create a window, so callers still have to handle null.
BrowserWindowState* ApplicationMenuModel::frontWindow() {
    auto* window = activeWindow();
    if (window) coordinator_.showWindow(*window);
    return window;
}

MenuState ApplicationMenuModel::menuState() const {
    MenuState state;
    state.onboardingVisible = application_.onboardingVisible.get();
    state.profileCount = application_.profiles->size();
    // Stops at the first profile that isn't private. With a private, a regular and another regular
    // profile in that order, the second one's ID is used; if all are private, the field keeps its
    // default.
    for (const auto& profile : application_.profiles.get())
        if (!profile.privateMode) {
            state.firstRegularProfileID = profile.id;
            break;
        }
    state.preferences = application_.preferences();
    // An unset hook reads as false, so the menu offers nothing that couldn't be carried out.
    state.canReopenClosedWindow = hooks.canReopenClosedWindow && hooks.canReopenClosedWindow();
    state.canCheckForUpdates = hooks.canCheckForUpdates && hooks.canCheckForUpdates();
    // The monitor's getter isn't const, though only values are read from it here. Without a
    // monitor the battery fields keep their defaults.
    if (auto* monitor = const_cast<BrowserApplication&>(application_).resourceMonitor()) {
        state.hasInternalBattery = monitor->hasInternalBattery.get();
        state.saverEnabled = monitor->saverEnabled.get();
        state.batterySaverTriggered = monitor->batterySaverTriggered();
    }
    // With no active window, state.window stays empty; with a window but no selected tab, only its
    // tab part does. Menu rules must tell these two cases apart.
    if (auto* window = activeWindow()) {
        MenuWindowState w;
        w.selectedProfileID = window->selectedProfileID.get();
        for (const auto& profile : application_.profiles.get()) {
            w.profileIDs.push_back(profile.id);
            // Privacy is picked up during the same walk that collects the IDs; if the selected ID
            // matches no profile, the flag keeps its default.
            if (profile.id == w.selectedProfileID) w.selectedProfilePrivate = profile.privateMode;
        }
        w.sideChatAvailable = window->sideChat.available();
        w.canSummarizePage = window->sideChat.canSummarizePage();
        if (auto tab = window->selectedTab()) {
            MenuTabState t;
            t.liveWebPage = tab->isLiveWebPage();
            if (tab->url.get()) t.url = tab->url.get()->absoluteString();
            t.loading = tab->loading.get();
            t.canGoBack = tab->canGoBack.get();
            t.canGoForward = tab->canGoForward.get();
            t.pinned = tab->pinned.get();
            // Asks only for a page the tab already has; without one the zoom keeps its default.
            if (const PageZoom* page = tab->existingWebView().get()) t.pageZoom = page->pageZoom();
            w.tab = t;
        }
        w.siteUserAgentMode = window->userAgents.selectedSiteMode();
        state.window = w;
    }
    return state;
}

DynamicMenuData ApplicationMenuModel::dynamicMenuData() const {
    DynamicMenuData data;
    // Only what the menus show, so that comparing the data stays cheap.
    for (const auto& stored : application_.profiles.get()) {
        Profile profile;
        profile.id = stored.id;
        profile.name = stored.name;
        profile.privateMode = stored.privateMode;
        data.profiles.push_back(std::move(profile));
    }
    data.browsingSessionID = application_.browsingSessionID();
    data.developerMenu = application_.preferences().effectiveDeveloperMenu();
    data.capitalizeMenus = application_.preferences().effectiveCapitalizeMenus();
    if (auto* window = activeWindow()) {
        data.selectedProfileID = window->selectedProfileID.get();
        // The selected ID may match no profile, in which case favorites and history stay empty
        // while the ID itself is still reported.
        if (const auto* profile = application_.profile(*data.selectedProfileID)) {
            data.selectedProfilePrivate = profile->privateMode;
            data.favorites = profile->favorites;
            // History is filled in for regular profiles only, so a private profile's visits never
            // reach the menu data.
            if (!profile->privateMode) data.historyEnds = historyEnds(profile->history);
        }
        data.siteUserAgentMode = window->userAgents.selectedSiteMode();
    }
    return data;
}

// Gives the address of the list itself, not a copy, so it should be read at once and not kept
// while profiles or history can change. An unknown profile gives null, which differs from a known
// one with an empty list.
const std::vector<Visit>* ApplicationMenuModel::history(const Uuid& profileID) const {
    const auto* profile = application_.profile(profileID);
    return profile ? &profile->history.visits() : nullptr;
}

// ---- application ----

void ApplicationMenuModel::showAbout() {
    if (hooks.showAbout) hooks.showAbout();
}

void ApplicationMenuModel::checkForUpdates() {
    if (hooks.checkForUpdates) hooks.checkForUpdates();
}

void ApplicationMenuModel::makeDefaultBrowser() {
    if (!hooks.makeDefaultBrowser) return;
    // The hook reports failure by throwing. It is caught here so that the exception doesn't travel
    // out through the menu's handler, and its message is passed on for display.
    try {
        hooks.makeDefaultBrowser();
    } catch (const std::exception& error) {
        if (hooks.presentError) hooks.presentError(error.what());
    }
}

void ApplicationMenuModel::newWindow(std::optional<Uuid> profileID) {
    coordinator_.newWindow(profileID, std::nullopt, false);
}

void ApplicationMenuModel::newPrivateWindow() {
    if (hooks.newPrivateWindow) hooks.newPrivateWindow();
}

void ApplicationMenuModel::reopenLastClosedWindow() {
    if (hooks.reopenLastClosedWindow) hooks.reopenLastClosedWindow();
}

// Unlike openTab(), this also works with no active window: the address then opens in a new one.
// Text that doesn't parse as a URL is ignored.
void ApplicationMenuModel::openLink(const std::string& address) {
    auto url = Url::parse(address);
    if (!url) return;
    if (auto* window = frontWindow())
        window->openTab(*url, std::nullopt, false, nullptr, true);
    else
        coordinator_.newWindow(std::nullopt, *url, false);
}

void ApplicationMenuModel::setPreferences(BrowserPreferences preferences) {
    application_.setPreferences(std::move(preferences));
    // Scheduled after the new preferences are in place, so that the save covers them.
    application_.scheduleSave();
}

void ApplicationMenuModel::closeTabOrWindow() {
    // Asks GTK rather than activeWindow(), which knows only browser windows and would fall back to
    // one while, say, the settings window is in front; the command would then close a tab behind
    // it.
    auto* key = gtkApplication_->get_active_window();
    if (!key) return;
    if (auto* browser = dynamic_cast<MirlBrowserWindow*>(key)) {
        // A browser window is asked to close its selected tab, and the window itself isn't closed
        // here; with no tab selected nothing happens.
        if (auto tab = browser->state().selectedTab()) browser->state().requestCloseTab(*tab);
        return;
    }
    key->close();
}

// ---- active window ----

void ApplicationMenuModel::showSettings() {
    if (auto* window = activeWindow()) coordinator_.showSettings(*window, "");
}

void ApplicationMenuModel::openNewTab() {
    if (auto* window = frontWindow()) window->openTab(std::nullopt, std::nullopt, true, nullptr, true);
}

void ApplicationMenuModel::showFind() {
    if (auto* window = activeWindow()) {
        window->find.visible = true;
        // When the find bar is already open, setting visible changes nothing. The fresh ID differs
        // on each request, so asking again can still be noticed.
        window->find.focusID = Uuid::make();
    }
}

void ApplicationMenuModel::showOmnibar(std::optional<std::string> text) {
    if (auto* window = frontWindow()) window->showOmnibar(false, std::move(text));
}

void ApplicationMenuModel::copyAddress() {
    if (auto* window = activeWindow()) window->copyAddress();
}

void ApplicationMenuModel::toggleSidebar() {
    if (auto* window = activeWindow()) window->sidebar.sidebarVisible = !window->sidebar.sidebarVisible.get();
}

void ApplicationMenuModel::toggleSideChat() {
    if (auto* window = activeWindow()) window->sideChat.toggle();
}

void ApplicationMenuModel::summarizePage() {
    if (auto* window = activeWindow()) window->sideChat.summarizePage();
}

void ApplicationMenuModel::setZoom(double zoom) {
    if (auto* window = activeWindow()) window->setZoom(zoom);
}

void ApplicationMenuModel::resetZoom() {
    if (auto* window = activeWindow()) window->resetZoom();
}

void ApplicationMenuModel::openPage(BrowserPage page) {
    if (auto* window = activeWindow()) window->openPage(page);
}

void ApplicationMenuModel::reopenLastClosedTab() {
    if (auto* window = activeWindow()) window->reopenLastClosedTab();
}

void ApplicationMenuModel::selectTab(int offset) {
    if (auto* window = activeWindow()) window->selectAdjacentTab(offset);
}

void ApplicationMenuModel::switchProfile(int step) {
    if (auto* window = activeWindow()) window->switchProfile(step, false);
}

void ApplicationMenuModel::editSelectedProfile() {
    // Only records which profile is to be edited; the editor has to follow from that state.
    if (auto* window = activeWindow()) window->editingProfileID = window->selectedProfileID.get();
}

void ApplicationMenuModel::createProfile(const std::string& name, const std::string& emoji) {
    if (auto* window = activeWindow()) window->createProfile(name, emoji, false);
}

void ApplicationMenuModel::toggleExtensions() {
    if (auto* window = activeWindow()) window->sidebar.toggleExtensions();
}

void ApplicationMenuModel::toggleTray() {
    if (auto* window = activeWindow()) {
        // The sidebar is made visible first, even if this call ends up closing the tray. As with
        // the find bar, a new ID marks each request, so two in a row remain two changes.
        window->sidebar.sidebarVisible = true;
        window->sidebar.trayToggleID = Uuid::make();
    }
}

void ApplicationMenuModel::selectProfile(const Uuid& profileID) {
    if (auto* window = activeWindow()) window->selectProfile(profileID, false);
}

void ApplicationMenuModel::setUserAgentMode(UserAgentMode mode) {
    if (auto* window = activeWindow()) window->userAgents.setMode(mode);
}

void ApplicationMenuModel::promptForCustomUserAgent() {
    if (auto* window = activeWindow()) window->userAgents.promptForCustom();
}

void ApplicationMenuModel::openFavorite(const Uuid& bookmarkID) {
    if (auto* window = activeWindow()) window->library.openFavorite(bookmarkID, true);
}

void ApplicationMenuModel::openAddress(const std::string& text) {
    if (auto* window = activeWindow()) window->openAddress(text, true);
}

// ---- selected tab ----

void ApplicationMenuModel::savePage() {
    auto* window = activeWindow();
    // A missing window yields a null tab, so the one test below covers both cases; the other tab
    // commands use the same pattern.
    auto tab = window ? window->selectedTab() : nullptr;
    if (!tab) return;
    // The model window may have no native one, which counts as the menu bar not being shown.
    auto* native = coordinator_.windowFor(*window);
    // Keyboard use of the menus shows the menu bar.
    saveTabPage(*window, *tab, application_.ready.get(), native && native->get_show_menubar());
}

void ApplicationMenuModel::printPage() {
    auto* window = activeWindow();
    if (auto tab = window ? window->selectedTab() : nullptr) tab->printPage();
}

void ApplicationMenuModel::reload() {
    auto* window = activeWindow();
    if (auto tab = window ? window->selectedTab() : nullptr) tab->reload();
}

void ApplicationMenuModel::reloadFromOrigin() {
    auto* window = activeWindow();
    if (auto tab = window ? window->selectedTab() : nullptr) tab->reloadFromOrigin();
}

void ApplicationMenuModel::showReader() {
    auto* window = activeWindow();
    if (auto tab = window ? window->selectedTab() : nullptr) tab->showReader();
}

void ApplicationMenuModel::goBack() {
    // Goes straight to the page, so a tab without one ignores the command; goForward() does the
    // same.
    if (auto* page = pageOf(activeWindow())) page->goBack();
}

void ApplicationMenuModel::goForward() {
    if (auto* page = pageOf(activeWindow())) page->goForward();
}

void ApplicationMenuModel::bookmarkCurrentPage() {
    auto* window = activeWindow();
    if (auto tab = window ? window->selectedTab() : nullptr)
        window->library.bookmarkCurrentPage(tab.get(), std::nullopt);
}

void ApplicationMenuModel::pinTab() {
    auto* window = activeWindow();
    if (auto tab = window ? window->selectedTab() : nullptr) window->togglePinned(*tab);
}

void ApplicationMenuModel::unpinTab() {
    auto* window = activeWindow();
    if (auto tab = window ? window->selectedTab() : nullptr) {
        window->unpinTab(*tab);
        // Follows the unpinning, so the saved tab is updated from the tab's new state.
        window->updateSavedTab(*tab);
    }
}

void ApplicationMenuModel::openTab(const std::string& address) {
    auto* window = activeWindow();
    auto url = Url::parse(address);
    // Needs both an active window and a valid address, and uses activeWindow(), so the window
    // isn't brought to the front as it is in openLink().
    if (window && url) window->openTab(*url, std::nullopt, false, nullptr, true);
}

void ApplicationMenuModel::showWebInspector(std::optional<InspectorMode> mode) {
    auto* window = activeWindow();
    auto tab = window ? window->selectedTab() : nullptr;
    if (!tab) return;
    // Null both when the tab has no page and when its page is of another kind; either way the user
    // gets the error below. Having no tab at all returned silently above.
    auto* page = dynamic_cast<WebKitPage*>(tab->webView());
    // A mode chosen in the menu overrides the preference for this one call; without one the
    // preferred mode applies.
    const InspectorMode shown = mode.value_or(application_.preferences().effectiveInspectorMode());
    // The engine inspects only pages of a profile with the developer menu on.
    if (!page || !WebKitAdapter::showInspector(page->view(), shown, page->isInElementFullscreen()))
        window->error = std::string(inspectorUnavailableText);
}

void ApplicationMenuModel::viewPageSource() {
    auto* window = activeWindow();
    if (auto tab = window ? window->selectedTab() : nullptr) showPageSource(*tab);
}

}  // namespace mirl
