#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"
#include "core/model/UserAgentMode.h"
#include "core/windows/ClosedWindows.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowSheetQueue.h"

namespace mirl {

class BrowserApplication;
class Url;
class WindowHost;

// The owner of the browser windows, whatever toolkit draws them: it turns the application's
// window states into native windows through its host, follows which one is focused, opens
// addresses from outside, queues each window's sheets, closes windows with their checks and
// reopens closed ones.
class BrowserWindowCoordinator : public WindowCoordinator {
public:
    BrowserWindowCoordinator(BrowserApplication& application, WindowHost& host);
    ~BrowserWindowCoordinator() override;
    BrowserWindowCoordinator(const BrowserWindowCoordinator&) = delete;
    BrowserWindowCoordinator& operator=(const BrowserWindowCoordinator&) = delete;

    BrowserApplication& application() { return application_; }

    // ---- focus ----

    // The window state the user works in; changed when a window is shown, becomes key or the
    // focused one closes.
    BrowserWindowState* focused() const override;
    sigc::signal<void()> focusedChanged;
    // The state of the key browser window, else the focused state while it is still open.
    BrowserWindowState* activeWindowState() const;
    void windowDidBecomeKey(BrowserWindowState& state);
    void windowDidResignKey(BrowserWindowState& state);
    // A size or place change: saved after the usual pause.
    void windowDidResize(BrowserWindowState& state);
    void windowDidEnterFullScreen(BrowserWindowState& state);
    void windowDidExitFullScreen(BrowserWindowState& state);

    // ---- making and showing windows ----

    void showWindow(BrowserWindowState& state) override;
    BrowserWindowState* newWindow(std::optional<Uuid> profileID, std::optional<Url> url, bool popup) override;
    // A window on a new private profile, its address bar open.
    BrowserWindowState* newPrivateWindow();
    // The windows of the launch: the saved ones (or one new one), each shown in order; an
    // error met while loading shows in the first.
    void restoreWindows();
    bool hasWindows() const;

    // ---- addresses from outside and the launcher ----

    // Opens the http and https addresses as new tabs of the focused window (else the key
    // window's, the last one, or a new window) and brings that window forward.
    void open(const std::vector<Url>& addresses);
    // The launcher was used while no window was visible.
    void reopenFromDock();
    // A link in a window of ours that is not a browser window.
    void handleOpenURL(const Url& url);

    // ---- the settings and About windows ----

    void showSettings(BrowserWindowState& window, const std::string& pane) override;
    void showAbout();
    BrowserWindowState* settingsOwner() const { return settingsOwner_; }

    // ---- sheets ----

    void enqueueSheet(BrowserWindowState& window, WindowSheetQueue::Start start,
                      WindowSheetQueue::Cancel cancel) override;
    bool isPresentingSheet(const BrowserWindowState& window) const override;
    bool isOnScreen(const BrowserWindowState& window) const override;
    WindowSheetQueue& sheets() { return sheets_; }

    // ---- closing and reopening ----

    enum class CloseDecision { close, refuse, ask };
    // Whether the window may close now; `ask` fills `question`, to be answered through
    // answerCloseQuestion.
    CloseDecision windowShouldClose(BrowserWindowState& state, CloseQuestion* question = nullptr);
    // The user answered the question; true when the window may close now.
    bool answerCloseQuestion(bool closeWindow, bool stopAsking);
    // The close sequence: remembers the window, lets its sheets go, tears its state down,
    // moves the focus, discards private profiles no window shows and saves.
    void windowWillClose(BrowserWindowState& state);
    std::optional<std::shared_ptr<BrowserWindowState>> reopenLastClosedWindow();
    bool canReopenClosedWindow() const;
    void forgetClosedWindows(const Uuid& profileID) override;
    const ClosedWindowStack& closedWindows() const { return closedWindows_; }
    ClosedWindowStack* closedWindowStack() override { return &closedWindows_; }
    BrowserWindowState* reopenClosedWindow(const Uuid& windowID) override;
    // Set when the program quits: windows then close without checks or teardown.
    bool terminating = false;

    // ---- onboarding ----

    // Locks the first window and hides the others while the onboarding shows; undoes it after.
    void applyOnboardingArrangement();

    // ---- what the menus show ----

    // The menu-relevant state of the model and the active window, compared field by field.
    struct CommandSnapshot {
        std::optional<Uuid> profileID;
        // Per profile, in order: its id, name and private flag, one to a line.
        std::vector<std::string> profiles;
        // The first favourites of the active window's profile that the menus list: id, title
        // and address, one to a line.
        std::vector<std::string> favorites;
        bool onboarding = false;
        bool developer = false;
        std::optional<UserAgentMode> userAgent;
        // Of the selected tab: can go back, can go forward, has an address, is loading.
        std::array<bool, 4> navigation{};
        // The selected tab shows a live web page. GTK's menus cannot validate as they open, so
        // what enables reloading must announce itself too.
        bool livePage = false;
        bool operator==(const CommandSnapshot&) const = default;
    };
    CommandSnapshot makeCommandSnapshot() const;
    // Rebuilds the snapshot on a later main-queue turn; more requests before it runs add nothing.
    void scheduleCommandSnapshot();
    // Rebuilds now; announces objectWillChange only when the snapshot differs from the last one.
    void publishCommandSnapshot();
    // The last announced snapshot; none before the first.
    const std::optional<CommandSnapshot>& commandSnapshot() const { return commandSnapshot_; }
    // What the menus show may have changed: a new snapshot, another focused window, or the
    // closed windows.
    sigc::signal<void()> objectWillChange;

private:
    // Opens a kept window again and shows it; none without one.
    std::optional<std::shared_ptr<BrowserWindowState>> reopen(std::optional<ClosedWindow> entry);
    bool isOpen(const BrowserWindowState* state) const;
    std::shared_ptr<BrowserWindowState> shared(const BrowserWindowState& state) const;
    void setFocused(BrowserWindowState* state);
    bool canShowSheet(const Uuid& windowID) const;
    void cancelPendingReopen();
    // A side file's problem shows in a window as the session's does: the focused window's, else
    // the first shown; one told before any window is on screen waits for the first.
    void tellFileProblem(const std::string& text);
    void addWindowError(BrowserWindowState& window, const std::string& text);
    std::map<Uuid, std::shared_ptr<SessionState>> interactionStates(const SavedWindow& saved) const;

    BrowserApplication& application_;
    WindowHost& host_;
    MainQueue& mainQueue_;
    BrowserWindowState* focused_ = nullptr;
    BrowserWindowState* settingsOwner_ = nullptr;
    std::optional<MainQueue::TaskID> pendingReopen_;
    ClosedWindowStack closedWindows_;
    WindowSheetQueue sheets_;
    // Windows kept off the screen while the onboarding shows, in the order they went.
    std::vector<std::weak_ptr<BrowserWindowState>> hiddenForOnboarding_;
    bool onboardingWindowsLocked_ = false;
    std::optional<CommandSnapshot> commandSnapshot_;
    std::vector<std::string> untoldFileProblems_;
    bool notificationPending_ = false;
    sigc::connection focusedObserver_;
    std::vector<sigc::connection> observers_;
    Lifetime<BrowserWindowCoordinator> lifetime_{this};
};

}  // namespace mirl
