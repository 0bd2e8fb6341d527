#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/UserAgentMode.h"

namespace mirl {

// The browser commands of the menus, in declaration order. The raw value of each is its name.
enum class MenuCommand {
    about, updates, settings, defaultBrowser, newWindow, newTab, newPrivateWindow, closeTab, save, printPage,
    find, location, copyURL, wonderbarCommands, sidebar, sideChat, summarize, reload, reloadFromOrigin, reader,
    zoomIn, zoomOut, actualSize, back, forward, history, reopenTab, reopenWindow, bookmark, favorites,
    nextTab, previousTab, pin, duplicate, downloads, previousProfile, nextProfile, editProfile, addProfile, gameMode,
    powerSaver, extensions, tray, inspector, inlineInspector, detachedInspector, source, report, help,
};

const char* toString(MenuCommand command);
// Exact and case-sensitive; none for any other text.
std::optional<MenuCommand> menuCommandFromString(std::string_view rawValue);
const std::vector<MenuCommand>& allMenuCommands();

// What the menus read of the selected tab.
struct MenuTabState {
    // Not disposed, showing a web page, with an address.
    bool liveWebPage = false;
    std::optional<std::string> url;
    bool loading = false;
    bool canGoBack = false;
    bool canGoForward = false;
    bool pinned = false;
    double pageZoom = 1;
};

// What the menus read of the active window.
struct MenuWindowState {
    Uuid selectedProfileID;
    bool selectedProfilePrivate = false;
    // The profiles the window can show, in order.
    std::vector<Uuid> profileIDs;
    bool sideChatAvailable = false;
    bool canSummarizePage = false;
    std::optional<MenuTabState> tab;
    std::optional<UserAgentMode> siteUserAgentMode;
};

// Everything menu validation reads, gathered from the live model when it is asked.
struct MenuState {
    bool onboardingVisible = false;
    std::size_t profileCount = 0;
    // The first profile that is not private, for a new window from the launcher.
    std::optional<Uuid> firstRegularProfileID;
    BrowserPreferences preferences;
    bool canReopenClosedWindow = false;
    bool canCheckForUpdates = false;
    bool hasInternalBattery = false;
    bool saverEnabled = false;
    // Power saving switched on by the desktop's power-saver mode or the battery threshold.
    bool batterySaverTriggered = false;
    std::optional<MenuWindowState> window;
};

// How a command's item shows and whether it may run.
struct MenuItemState {
    bool enabled = true;
    bool visible = true;
    std::optional<bool> checked;
    // A title written here in place of the item's own (before styling).
    std::optional<std::string> title;
    std::optional<std::string> tooltip;
    bool operator==(const MenuItemState&) const = default;
};

inline constexpr const char* inspectorUnavailableText =
    "Web Inspector isn’t available. Enable the developer menu in advanced settings.";

// The most profiles there may be.
inline constexpr std::size_t menuProfileLimit = 8;

MenuItemState validateMenuCommand(MenuCommand command, const MenuState& state);
// Items of bookmarks, history, profiles and user agents run outside the first-run flow.
bool validateDynamicMenuItem(const MenuState& state);

// The operations the menus call, on the application and on the active window. Window
// operations act on the active window, which the dispatcher has checked exists; tab
// operations on its selected tab.
class MenuCommandModel {
public:
    virtual ~MenuCommandModel() = default;

    virtual MenuState menuState() const = 0;

    // ---- application ----
    virtual void showAbout() = 0;
    virtual void checkForUpdates() = 0;
    // Reports a failure itself.
    virtual void makeDefaultBrowser() = 0;
    virtual void newWindow(std::optional<Uuid> profileID) = 0;
    virtual void newPrivateWindow() = 0;
    virtual void reopenLastClosedWindow() = 0;
    // Opens an address in a new tab of the active window, or in a new window.
    virtual void openLink(const std::string& address) = 0;
    // Assigns the changed record and schedules a save.
    virtual void setPreferences(BrowserPreferences preferences) = 0;
    // The selected tab of the key browser window asks to close; another key window closes.
    virtual void closeTabOrWindow() = 0;

    // ---- active window ----
    virtual void showSettings() = 0;
    virtual void openNewTab() = 0;
    virtual void showFind() = 0;
    virtual void showOmnibar(std::optional<std::string> text) = 0;
    virtual void copyAddress() = 0;
    virtual void toggleSidebar() = 0;
    virtual void toggleSideChat() = 0;
    virtual void summarizePage() = 0;
    virtual void setZoom(double zoom) = 0;
    virtual void resetZoom() = 0;
    virtual void openPage(BrowserPage page) = 0;
    virtual void reopenLastClosedTab() = 0;
    virtual void selectTab(int offset) = 0;
    virtual void switchProfile(int step) = 0;
    virtual void editSelectedProfile() = 0;
    virtual void createProfile(const std::string& name, const std::string& emoji) = 0;
    virtual void toggleExtensions() = 0;
    virtual void toggleTray() = 0;
    virtual void selectProfile(const Uuid& profileID) = 0;
    virtual void setUserAgentMode(UserAgentMode mode) = 0;
    virtual void promptForCustomUserAgent() = 0;
    // A bookmark of the selected profile, in a new tab.
    virtual void openFavorite(const Uuid& bookmarkID) = 0;
    // Typed text, in a new tab.
    virtual void openAddress(const std::string& text) = 0;

    // ---- selected tab ----
    virtual void savePage() = 0;
    virtual void printPage() = 0;
    virtual void reload() = 0;
    virtual void reloadFromOrigin() = 0;
    virtual void showReader() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void bookmarkCurrentPage() = 0;
    virtual void pinTab() = 0;
    virtual void unpinTab() = 0;
    virtual void openTab(const std::string& address) = 0;
    // No mode: the one the preferences give. A page that can't be inspected sets the window's
    // error to `inspectorUnavailableText`.
    virtual void showWebInspector(std::optional<InspectorMode> mode) = 0;
    virtual void viewPageSource() = 0;
};

// The addresses of the product's pages that Help and Report open.
struct ProductLinks {
    std::string website = "https://mirl.app";
    std::string report() const { return website + "/report"; }
};

// Runs a menu-bar command when validation lets it; true when it ran.
bool runMenuCommand(MenuCommand command, MenuCommandModel& model, const ProductLinks& links = {});
// The launcher's actions: only the two new-window commands.
bool runLauncherCommand(MenuCommand command, MenuCommandModel& model);

// The represented object of a bookmark item: it opens only while the profile it was made for is
// still the window's.
struct BookmarkTarget {
    Uuid profileID;
    Uuid bookmarkID;
    std::string address;
    // "profile bookmark address", the text a menu item carries.
    std::string encode() const;
    static std::optional<BookmarkTarget> decode(std::string_view text);
};

// The actions of the dynamic items; each does nothing in the first-run flow or without a window.
void openMenuFavorite(const std::string& target, MenuCommandModel& model);
void switchMenuProfile(const std::string& profileID, MenuCommandModel& model);
void openMenuProfileWindow(const std::string& profileID, MenuCommandModel& model);
void changeMenuUserAgent(const std::string& mode, MenuCommandModel& model);

}  // namespace mirl
