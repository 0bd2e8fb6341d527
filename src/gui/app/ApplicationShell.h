#pragma once

#include <gtkmm/application.h>
#include <sigc++/trackable.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/Appearance.h"
#include "core/app/LaunchSequence.h"
#include "core/app/QuitChecks.h"
#include "gui/app/ApplicationMenuModel.h"
#include "gui/app/MirlMainMenus.h"

namespace mirl {

class TimeZoneWatch;
class VardelStaging;
class DesktopSessionWatch;
class ApplicationActivityFeed;

class DesktopNotifications;
class ExtensionCommandKeys;
class BrowserApplication;
class DesktopAppearance;
class DestructiveAlert;
class GtkWindowCoordinator;

// The application shell on screen: the launch sequence, the menus and their actions, the key
// monitor of every browser window, the desktop's appearance (every window on the user's light or
// dark choice), the addresses handed over by the desktop and the checks before quitting.
class ApplicationShell : public sigc::trackable {
public:
    struct Options {
        LaunchSequence::TermsGate termsGate = [](std::function<void()> onAccepted) { onAccepted(); };
        std::function<void()> showTermsWindow = [] {};
        // An update is being installed; quitting then asks nothing.
        std::function<bool()> updateInstalling = [] { return false; };
        // Other programs may drive the windows from now on (the terms are accepted).
        std::function<void()> enableScripting = [] {};
        // Measures page titles in the menu font.
        TextMeasure measure;
    };

    ApplicationShell(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application,
                     GtkWindowCoordinator& coordinator, Options options);
    ~ApplicationShell();
    ApplicationShell(const ApplicationShell&) = delete;
    ApplicationShell& operator=(const ApplicationShell&) = delete;

    // The program has started: menus, then (after the terms) the windows. Runs once.
    void didFinishLaunching();
    // Addresses from the desktop or a second launch; they wait for the terms and for the
    // windows' tabs.
    void openOrQueue(const std::vector<Url>& addresses);
    // A launch without addresses.
    void reopen();
    // The launcher's actions ("--new-window", "--new-private-window").
    void runLauncherAction(MenuCommand command);

    // A request to quit from the menus, a signal or the desktop: runs the checks and quits,
    // refuses, or shows an alert that decides.
    void requestQuit();
    // The session is written when the program ends only after the terms were accepted.
    bool savesOnQuit() const { return launch_.termsAccepted(); }
    bool quitAlertVisible() const { return quitAlert_ != nullptr; }
    DestructiveAlert* quitAlert() const { return quitAlert_; }

    LaunchSequence& launch() { return launch_; }
    MirlMainMenus& menus() { return *menus_; }
    ApplicationMenuModel& menuModel() { return model_; }
    MirlAppearance& appearance() { return MirlAppearance::shared(); }
    DesktopAppearance& desktopAppearance() { return *desktopAppearance_; }

private:
    QuitInputs quitInputs() const;
    // Applies a decision; true when the program may end now.
    bool apply(const QuitDecision& decision);
    void presentQuitAlert(QuitAlertKind kind);
    void quitNow();
    void windowAdded(Gtk::Window* window);
    // The desktop's animation setting is the user's wish for motion, which every window follows.
    void followDesktopMotion();
    void openWhenReady();
    // Start-up has restored the tabs: what waited for them opens, and windows held back show.
    void tabsRestored();
    void presentWaitingWindows();

    Glib::RefPtr<Gtk::Application> gtkApplication_;
    BrowserApplication& application_;
    GtkWindowCoordinator& coordinator_;
    Options options_;
    ApplicationMenuModel model_;
    std::unique_ptr<MirlMainMenus> menus_;
    std::unique_ptr<ExtensionCommandKeys> commandKeys_;
    std::unique_ptr<DesktopAppearance> desktopAppearance_;
    std::unique_ptr<DesktopNotifications> notifications_;
    // A new system time zone cuts the history pages' days again.
    std::unique_ptr<TimeZoneWatch> timeZone_;
    std::unique_ptr<DesktopSessionWatch> session_;
    std::unique_ptr<ApplicationActivityFeed> activity_;
    // The demonstration edition's staging of this launch; none in the ordinary edition.
    std::unique_ptr<VardelStaging> demonstration_;
    LaunchSequence launch_;
    std::vector<Url> readyQueue_;
    bool keyMonitorInstalled_ = false;
    // The launch's windows wait for their tabs (see the restore step).
    bool windowsWaitForTabs_ = false;
    bool terminating_ = false;
    DestructiveAlert* quitAlert_ = nullptr;
    guint inhibitCookie_ = 0;
};

}  // namespace mirl
