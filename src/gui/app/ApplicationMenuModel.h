#pragma once

#include <gtkmm/application.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app/MenuCommands.h"
#include "core/model/Favorite.h"
#include "core/model/Profile.h"
#include "core/model/Visit.h"

namespace mirl {

class BrowserApplication;
class BrowserWindowState;
class GtkWindowCoordinator;
class WindowContext;

// What the dynamic menus list, read from the live model when they are rebuilt.
struct DynamicMenuData {
    std::optional<Uuid> selectedProfileID;
    bool selectedProfilePrivate = false;
    std::vector<Favorite> favorites;
    // The menu reads the history in place when it is built; this tells whether it changed.
    HistoryEnds historyEnds;
    Uuid browsingSessionID;
    std::vector<Profile> profiles;
    std::optional<UserAgentMode> siteUserAgentMode;
    bool developerMenu = false;
    bool capitalizeMenus = true;
    bool operator==(const DynamicMenuData&) const = default;
};

// The menus' commands carried out on the real model: the application, the window coordinator
// and the active window with its selected tab. Operations that belong to windows not built yet
// (About, private and reopened windows, the update check) go through the hooks, which the
// owners of those windows set.
class ApplicationMenuModel final : public MenuCommandModel {
public:
    struct Hooks {
        std::function<void()> showAbout;
        std::function<void()> checkForUpdates;
        std::function<bool()> canCheckForUpdates;
        std::function<void()> newPrivateWindow;
        std::function<void()> reopenLastClosedWindow;
        std::function<bool()> canReopenClosedWindow;
        // Makes mirl the desktop's web browser; throws with the reason when the desktop refuses.
        std::function<void()> makeDefaultBrowser;
        // Shows an error to the user.
        std::function<void(const std::string&)> presentError;
    };

    ApplicationMenuModel(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application,
                         GtkWindowCoordinator& coordinator);

    Hooks hooks;

    GtkWindowCoordinator& coordinator() const { return coordinator_; }
    // The window state of the key window, else the focused one while it is open.
    BrowserWindowState* activeWindow() const;
    // The context of the active window, else of the application's first window; none without one.
    WindowContext* activeOrFirstWindow() const;
    DynamicMenuData dynamicMenuData() const;
    // The stored history of a profile, read in place; none for an unknown profile.
    const std::vector<Visit>* history(const Uuid& profileID) const;

    MenuState menuState() const override;
    void showAbout() override;
    void checkForUpdates() override;
    void makeDefaultBrowser() override;
    void newWindow(std::optional<Uuid> profileID) override;
    void newPrivateWindow() override;
    void reopenLastClosedWindow() override;
    void openLink(const std::string& address) override;
    void setPreferences(BrowserPreferences preferences) override;
    void closeTabOrWindow() override;
    void showSettings() override;
    void openNewTab() override;
    void showFind() override;
    void showOmnibar(std::optional<std::string> text) override;
    void copyAddress() override;
    void toggleSidebar() override;
    void toggleSideChat() override;
    void summarizePage() override;
    void setZoom(double zoom) override;
    void resetZoom() override;
    void openPage(BrowserPage page) override;
    void reopenLastClosedTab() override;
    void selectTab(int offset) override;
    void switchProfile(int step) override;
    void editSelectedProfile() override;
    void createProfile(const std::string& name, const std::string& emoji) override;
    void toggleExtensions() override;
    void toggleTray() override;
    void selectProfile(const Uuid& profileID) override;
    void setUserAgentMode(UserAgentMode mode) override;
    void promptForCustomUserAgent() override;
    void openFavorite(const Uuid& bookmarkID) override;
    void openAddress(const std::string& text) override;
    void savePage() override;
    void printPage() override;
    void reload() override;
    void reloadFromOrigin() override;
    void showReader() override;
    void goBack() override;
    void goForward() override;
    void bookmarkCurrentPage() override;
    void pinTab() override;
    void unpinTab() override;
    void openTab(const std::string& address) override;
    void showWebInspector(std::optional<InspectorMode> mode) override;
    void viewPageSource() override;

private:
    // Brings the active window forward; none without one.
    BrowserWindowState* frontWindow();

    Glib::RefPtr<Gtk::Application> gtkApplication_;
    BrowserApplication& application_;
    GtkWindowCoordinator& coordinator_;
};

}  // namespace mirl
