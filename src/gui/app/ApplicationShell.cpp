#include "gui/app/ApplicationShell.h"

#include <glibmm/main.h>
#include <gtkmm/settings.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>

#include "core/app/BrowserApplication.h"
#include "core/app/VardelWorkspace.h"
#include "core/base/Desktop.h"
#include "core/base/Edition.h"
#include "core/downloads/DownloadManager.h"
#include "core/library/HistoryPresentation.h"
#include "core/windows/WindowContext.h"
#include "gui/app/AppIcon.h"
#include "gui/app/ApplicationActivityFeed.h"
#include "gui/app/ApplicationKeyMonitor.h"
#include "gui/app/DesktopAppearance.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/app/ExtensionCommandKeys.h"
#include "gui/page/DesktopNotifications.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/WindowColorScheme.h"
#include "platform/DesktopSessionWatch.h"
#include "platform/TimeZoneWatch.h"

namespace mirl {

ApplicationShell::ApplicationShell(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application,
                                   GtkWindowCoordinator& coordinator, Options options)
    : gtkApplication_(std::move(gtkApplication)),
      application_(application),
      coordinator_(coordinator),
      options_(std::move(options)),
      model_(gtkApplication_, application, coordinator),
      launch_([this] {
          LaunchSequence::Steps steps;
          // No window keeps the program running while the session is read: it is held until the
          // launch has gone on. The launch may outlive the shell, which owns the sequence.
          steps.sessionLoaded = [this](std::function<void()> next) {
              gtkApplication_->hold();
              sigc::slot<void()> slot = sigc::track_obj(
                  [this, next = std::move(next)] {
                      next();
                      gtkApplication_->release();
                  },
                  *this);
              application_.whenSessionLoaded([slot] { slot(); });
          };
          steps.termsGate = options_.termsGate;
          steps.buildMenus = [this] { menus_->buildMainMenu(); };
          steps.onboardingVisible = [this] { return application_.onboardingVisible.get(); };
          steps.setOnboardingVisible = [this](bool visible) { application_.onboardingVisible = visible; };
          steps.enableScripting = [this] { options_.enableScripting(); };
          steps.restoreWindows = [this] {
              if (coordinator_.hasWindows()) return;
              // Started with addresses: the window waits for the tabs, so that the first page
              // starts loading (and its web process starting) while the window is built, as in a
              // plain window that loads before it shows, not after the window has drawn. A start
              // that first removes deleted profiles' data, or the demonstration's staging that
              // needs the windows, doesn't wait.
              if (!launch_.pendingAddresses().empty() && !application_.ready.get() &&
                  application_.pendingProfileDeletions().empty() && !isVardelBuild()) {
                  // No window keeps the program running meanwhile.
                  windowsWaitForTabs_ = true;
                  gtkApplication_->hold();
                  return;
              }
              coordinator_.presentInitialWindows();
          };
          steps.stageDemonstration = [this] { demonstration_ = prepareVardelSession(application_); };
          steps.openAddresses = [this](const std::vector<Url>& addresses) {
              readyQueue_.insert(readyQueue_.end(), addresses.begin(), addresses.end());
              openWhenReady();
          };
          steps.installKeyMonitor = [this] {
              keyMonitorInstalled_ = true;
              for (auto* window : gtkApplication_->get_windows())
                  if (auto* browser = dynamic_cast<MirlBrowserWindow*>(window)) ApplicationKeyMonitor::attach(*browser);
          };
          steps.showTermsWindow = [this] { options_.showTermsWindow(); };
          steps.reopenWindow = [this] { coordinator_.reopenFromDock(); };
          return steps;
      }()) {
    MirlMainMenus::Actions actions;
    actions.quit = [this] { requestQuit(); };
    menus_ = std::make_unique<MirlMainMenus>(gtkApplication_, application_, model_, options_.measure, actions);
    commandKeys_ = std::make_unique<ExtensionCommandKeys>(gtkApplication_, application_);
    desktopAppearance_ =
        std::make_unique<DesktopAppearance>(appearance(), application_.environment().defaults);
    notifications_ = std::make_unique<DesktopNotifications>(gtkApplication_, application_);
    timeZone_ = std::make_unique<TimeZoneWatch>([] { historyCalendarChanged().emit(); });
    // The saved passwords lock, and a pending fill ends, when the user leaves.
    session_ = std::make_unique<DesktopSessionWatch>(application_.environment().desktop);
    activity_ = std::make_unique<ApplicationActivityFeed>(gtkApplication_, application_.environment().desktop,
                                                          application_.environment().mainQueue);
    followDesktopMotion();
    if (auto settings = Gtk::Settings::get_default())
        settings->property_gtk_enable_animations().signal_changed().connect(
            sigc::mem_fun(*this, &ApplicationShell::followDesktopMotion));
    model_.hooks.showAbout = [this] { coordinator_.showAbout(); };
    model_.hooks.newPrivateWindow = [this] { coordinator_.newPrivateWindow(); };
    model_.hooks.reopenLastClosedWindow = [this] { coordinator_.reopenLastClosedWindow(); };
    model_.hooks.canReopenClosedWindow = [this] { return coordinator_.canReopenClosedWindow(); };
    model_.hooks.presentError = [this](const std::string& message) {
        DestructiveAlert::AlertTexts alertTexts{message, "", {"OK"}, std::nullopt, 0};
        DestructiveAlert::presentAlert(gtkApplication_->get_active_window(), alertTexts, [](int) {});
    };

    gtkApplication_->signal_window_added().connect(sigc::mem_fun(*this, &ApplicationShell::windowAdded), false);
    // Before the desktop ends the session, the same checks as any other quit.
    gtkApplication_->property_register_session() = true;
    gtkApplication_->signal_query_end().connect(sigc::track_obj([this] {
        auto decision = decideQuit(quitInputs());
        if (decision.reply == QuitDecision::Reply::Now) return;
        if (auto* window = gtkApplication_->get_active_window(); window && !inhibitCookie_)
            inhibitCookie_ = gtkApplication_->inhibit(*window, Gtk::Application::InhibitFlags::LOGOUT,
                                                      "mirl asks before it quits");
        apply(decision);
    }, *this));
    // Opens what waited for the windows' tabs once start-up has restored them, on the main
    // queue's turn right after: before the views update, so a window's untouched start page that
    // takes the first address is never built, and before the window draws its first frame, so
    // the page's web process starts while the toolkit readies its renderer (an idle callback
    // would wait for that frame, and for every frame after it while the window animates). Both
    // the application and the main loop may outlive the shell: nothing runs after it is gone.
    application_.ready.changed().connect(sigc::track_obj(
        [this] {
            if (!application_.ready.get()) return;
            sigc::slot<void()> slot =
                sigc::track_obj(sigc::mem_fun(*this, &ApplicationShell::tabsRestored), *this);
            application_.environment().mainQueue.post([slot] { slot(); });
        },
        *this));
}

ApplicationShell::~ApplicationShell() {
    if (windowsWaitForTabs_) gtkApplication_->release();
}

void ApplicationShell::didFinishLaunching() { launch_.didFinishLaunching(); }

void ApplicationShell::openOrQueue(const std::vector<Url>& addresses) { launch_.openOrQueue(addresses); }

void ApplicationShell::reopen() {
    bool visible = false;
    for (auto* window : gtkApplication_->get_windows()) visible |= window->get_visible();
    launch_.reopen(visible);
}

void ApplicationShell::runLauncherAction(MenuCommand command) {
    if (!launch_.termsAccepted()) {
        options_.showTermsWindow();
        return;
    }
    runLauncherCommand(command, model_);
}

void ApplicationShell::tabsRestored() {
    if (!windowsWaitForTabs_) return openWhenReady();
    // The blocker's lookups take a few milliseconds once asked: when they have answered, the
    // address loads at once instead of after the window's first frame. A first start waits for
    // the lookups only, not for the compile that follows them.
    sigc::slot<void()> slot =
        sigc::track_obj(sigc::mem_fun(*this, &ApplicationShell::presentWaitingWindows), *this);
    application_.whenContentRulesLookedUp([slot] { slot(); });
}

void ApplicationShell::presentWaitingWindows() {
    if (!windowsWaitForTabs_) return;
    windowsWaitForTabs_ = false;
    // The windows' states first, with their tabs, then the address loads in the first one's
    // untouched start page; its window is built after that, the others after it.
    application_.makeInitialWindows();
    openWhenReady();
    coordinator_.presentInitialWindows();
    gtkApplication_->release();
}

void ApplicationShell::openWhenReady() {
    if (!application_.ready.get() || readyQueue_.empty()) return;
    auto addresses = std::move(readyQueue_);
    readyQueue_.clear();
    coordinator_.open(addresses);
}

void ApplicationShell::followDesktopMotion() {
    auto settings = Gtk::Settings::get_default();
    if (!settings) return;
    Desktop& desktop = application_.environment().desktop;
    bool reduce = !settings->property_gtk_enable_animations().get_value();
    if (reduce == desktop.reduceMotion) return;
    desktop.reduceMotion = reduce;
    desktop.reduceMotionChanged.emit();
}

void ApplicationShell::windowAdded(Gtk::Window* window) {
    // Before the first window shows, not before: with an address, the page starts loading first.
    useAppIcon();
    auto* browser = dynamic_cast<MirlBrowserWindow*>(window);
    // A browser window's content keeps its own scheme (a private window is always dark).
    if (!browser) {
        followChosenColorScheme(*window, application_.environment().defaults, appearance());
        return;
    }
    if (keyMonitorInstalled_) ApplicationKeyMonitor::attach(*browser);
    // Closing the last browser window ends the program: the quit checks come first.
    browser->signal_close_request().connect(
        [this] {
            if (terminating_) return false;
            int browsers = 0;
            for (auto* w : gtkApplication_->get_windows()) browsers += dynamic_cast<MirlBrowserWindow*>(w) != nullptr;
            if (browsers > 1) return false;
            return !apply(decideQuit(quitInputs()));
        },
        false);
}

QuitInputs ApplicationShell::quitInputs() const {
    QuitInputs in;
    in.updateInstalling = options_.updateInstalling();
    in.browsingDataBusy = !application_.busyProfileIDs->empty();
    in.hasWindow = !application_.windows->empty();
    in.termsAccepted = launch_.termsAccepted();
    for (const auto& item : application_.downloads().items())
        if (item->isActive()) in.activeDownloads = true;
    in.warnBeforeQuitting = application_.preferences().effectiveWarnBeforeQuitting();
    in.alertVisible = quitAlert_ != nullptr;
    return in;
}

void ApplicationShell::requestQuit() {
    if (apply(decideQuit(quitInputs()))) quitNow();
}

bool ApplicationShell::apply(const QuitDecision& decision) {
    switch (decision.reply) {
    case QuitDecision::Reply::Now:
        terminating_ = true;
        return true;
    case QuitDecision::Reply::Cancel:
        if (decision.windowError) {
            if (auto* window = model_.activeOrFirstWindow()) window->error = *decision.windowError;
        }
        return false;
    case QuitDecision::Reply::Later:
        if (decision.showAlert) presentQuitAlert(*decision.showAlert);
        return false;
    }
    return false;
}

void ApplicationShell::quitNow() {
    terminating_ = true;
    // The session, browsing time and download records are written when the application shuts
    // down.
    gtkApplication_->quit();
}

void ApplicationShell::presentQuitAlert(QuitAlertKind kind) {
    const auto texts = mirl::quitAlert(kind);
    DestructiveAlert::AlertTexts alertTexts{texts.message, texts.informativeText, texts.buttons, 0, 2};
    Gtk::Window* parent = gtkApplication_->get_active_window();
    if (!parent)
        if (auto* state = model_.activeWindow()) parent = coordinator_.windowFor(*state);
    // Brought forward (and out of the launcher) first, so the alert shows over it.
    if (parent) parent->present();
    quitAlert_ = DestructiveAlert::presentAlert(parent, alertTexts, [this, kind](int response) {
        quitAlert_ = nullptr;
        if (inhibitCookie_) {
            gtkApplication_->uninhibit(inhibitCookie_);
            inhibitCookie_ = 0;
        }
        auto outcome = quitAlertOutcome(kind, static_cast<QuitAlertResponse>(response));
        if (outcome.stopWarning) {
            auto preferences = application_.preferences();
            preferences.warnBeforeQuitting = false;
            application_.setPreferences(preferences);
        }
        if (outcome.hide)
            for (auto* window : gtkApplication_->get_windows()) window->minimize();
        if (!outcome.quit) return;
        // The downloads pause and their records are written before the program ends.
        if (outcome.pauseDownloads)
            application_.downloads().prepareToQuit(
                [quit = sigc::slot<void()>(sigc::track_obj([this] { quitNow(); }, *this))] { quit(); });
        else
            quitNow();
    });
}

}  // namespace mirl
