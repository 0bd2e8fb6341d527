/*
 * Keeps the application's list of window states, the native windows drawn by the host and the
 * focused window in step. Native events arrive as windowDid... calls, and they and most other
 * entry points check a state against that list before acting on it. New, restored and reopened
 * windows all pass through showWindow, which deals with onboarding, focus and waiting file
 * problems. Closing takes two steps: windowShouldClose decides, then windowWillClose tears down in
 * a fixed order. Work that must wait for a later turn goes through the main queue, and menu
 * changes are gathered there into one snapshot.
 */
#include "core/app/BrowserWindowCoordinator.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iterator>

#include "core/app/BrowserApplication.h"
#include "core/app/DynamicMenus.h"
#include "core/downloads/DownloadManager.h"
#include "core/extensions/ExtensionManager.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/NavigationPolicy.h"
#include "core/tabs/ShownTabFirst.h"
#include "core/web/PageNavigation.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowHost.h"

namespace mirl {

namespace {

// The "new private window" profile.
Profile makePrivateProfile() {
    Profile profile;
    // A new id on each call gives each private window a profile of its own, so windowWillClose can
    // drop one without touching another.
    profile.id = Uuid::make();
    profile.name = "private";
    profile.emoji = "\xEE\x84\x84";  // U+E104, the icon font's private mark
    profile.tint = 0;
    profile.blockerEnabled = true;
    profile.privateMode = true;
    return profile;
}

}  // namespace

// Members are built in the order the class declares them, and mainQueue_ comes before sheets_, so
// the sheet queue takes a reference that is already bound. Moving either declaration could break
// this.
BrowserWindowCoordinator::BrowserWindowCoordinator(BrowserApplication& application, WindowHost& host)
    : application_(application),
      host_(host),
      mainQueue_(application.environment().mainQueue),
      sheets_(mainQueue_, [this](const Uuid& id) { return canShowSheet(id); }) {
    application_.coordinator = this;
    // The arrangement runs on a later turn instead of inside the signal, so it reads the flag and
    // the window list as they stand by then.
    observers_.push_back(application_.onboardingVisible.changed().connect([this] {
        mainQueue_.post(lifetime_.guard([](BrowserWindowCoordinator& self) { self.applyOnboardingArrangement(); }));
    }));
    observers_.push_back(application_.objectWillChange.connect([this] { scheduleCommandSnapshot(); }));
    observers_.push_back(closedWindows_.changed.connect([this] { objectWillChange.emit(); }));
    observers_.push_back(
        application_.fileProblem.connect([this](const std::string& text) { tellFileProblem(text); }));
}

// The slots capture this, so they are cut before the members go. The application's pointer is
// cleared only while it still names this object, which leaves a coordinator registered later in
// place.
BrowserWindowCoordinator::~BrowserWindowCoordinator() {
    cancelPendingReopen();
    focusedObserver_.disconnect();
    for (auto& observer : observers_) observer.disconnect();
    if (application_.coordinator == this) application_.coordinator = nullptr;
}

// ---- focus ----

bool BrowserWindowCoordinator::isOpen(const BrowserWindowState* state) const {
    // Only compares addresses and reads nothing through the pointer, so null and a window that has
    // left the list both give false.
    if (!state) return false;
    const auto& all = application_.windows.get();
    return std::any_of(all.begin(), all.end(), [&](const auto& w) { return w.get() == state; });
}

// Gives back the list's own shared pointer for a plain reference, for callers that must keep the
// window alive past its removal or hold a weak link to it. Null once the window is out of the
// list.
std::shared_ptr<BrowserWindowState> BrowserWindowCoordinator::shared(const BrowserWindowState& state) const {
    for (const auto& window : application_.windows.get())
        if (window.get() == &state) return window;
    return nullptr;
}

BrowserWindowState* BrowserWindowCoordinator::focused() const { return focused_; }

void BrowserWindowCoordinator::setFocused(BrowserWindowState* state) {
    // Showing or activating the window that already has the focus ends here and emits nothing.
    if (focused_ == state) return;
    focused_ = state;
    // One connection follows one window: the old one is cut first, so a window that lost the focus
    // no longer triggers menu snapshots.
    focusedObserver_.disconnect();
    if (state) focusedObserver_ = state->objectWillChange.connect([this] { scheduleCommandSnapshot(); });
    focusedChanged.emit();
    objectWillChange.emit();
    scheduleCommandSnapshot();
}

// The key window wins even when focused_ names another one. The result is null when no browser
// window is key and focused_ is unset or closed, so callers need a fallback.
BrowserWindowState* BrowserWindowCoordinator::activeWindowState() const {
    for (const auto& window : application_.windows.get())
        if (window->nativeWindow() && window->nativeWindow()->isKeyWindow()) return window.get();
    return isOpen(focused_) ? focused_ : nullptr;
}

void BrowserWindowCoordinator::windowDidBecomeKey(BrowserWindowState& state) {
    if (!isOpen(&state)) return;
    setFocused(&state);
    // The profile's extensions learn which of its windows the user is in.
    const Uuid profileID = state.selectedProfileID.get();
    if (auto* runtime = application_.runtime(profileID))
        runtime->extensions().controller().didFocusWindow(state.extensionWindow(profileID));
    // Sent even when setFocused found nothing to change, because the window's key status has
    // changed all the same.
    state.objectWillChange.emit();
}

void BrowserWindowCoordinator::windowDidResignKey(BrowserWindowState& state) {
    if (isOpen(&state)) state.objectWillChange.emit();
}

void BrowserWindowCoordinator::windowDidResize(BrowserWindowState& state) {
    if (isOpen(&state)) application_.scheduleSave();
}

void BrowserWindowCoordinator::windowDidEnterFullScreen(BrowserWindowState& state) {
    if (!isOpen(&state)) return;
    state.chrome.isFullscreen = true;
    state.chrome.controlsCenterY = 16;
    state.chrome.fullscreenControlsVisible = true;
}

void BrowserWindowCoordinator::windowDidExitFullScreen(BrowserWindowState& state) {
    if (!isOpen(&state)) return;
    state.chrome.fullscreenControlsVisible = false;
    state.chrome.isFullscreen = false;
}

// ---- making and showing windows ----

bool BrowserWindowCoordinator::hasWindows() const { return !application_.windows->empty(); }

void BrowserWindowCoordinator::showWindow(BrowserWindowState& state) {
    const auto& all = application_.windows.get();
    // While onboarding is up only the front window of the list may show. With windows A and B, A
    // is presented and B is held back; the empty test keeps front() from being called on an empty
    // list.
    bool onboardingHides = application_.onboardingVisible.get() && (all.empty() || all.front().get() != &state);
    if (!state.nativeWindow()) {
        // The native window is made even for a state that stays hidden, because
        // applyOnboardingArrangement later presents only listed windows that have one.
        host_.makeWindow(state);
        if (onboardingHides) {
            hiddenForOnboarding_.push_back(shared(state));
            return;
        }
    } else if (onboardingHides) {
        host_.orderOut(state);
        return;
    }
    host_.present(state);
    setFocused(&state);
    application_.pagesOnScreenChanged();
    // Popups leave the waiting problems for the next ordinary window. The exchange empties the
    // list before the loop, so each text is told once.
    if (!state.isPopupWindow)
        for (auto& problem : std::exchange(untoldFileProblems_, {})) addWindowError(state, problem);
}

BrowserWindowState* BrowserWindowCoordinator::newWindow(std::optional<Uuid> profileID, std::optional<Url> url,
                                                        bool popup) {
    // A window is about to be shown, so a delayed launcher reopen is dropped; otherwise it would
    // still fire and bring a window forward again.
    cancelPendingReopen();
    // Onboarding allows no further window: the first one is shown and returned, and the profile,
    // address and popup flag are not used. Callers can therefore get a window that existed before.
    if (application_.onboardingVisible.get() && !application_.windows->empty()) {
        auto& first = *application_.windows->front();
        showWindow(first);
        return &first;
    }
    if (!profileID)
        if (auto* active = activeWindowState()) profileID = active->selectedProfileID.get();
    auto state = application_.openWindow(profileID, std::nullopt, false);
    state->isPopupWindow = popup;
    // The tabs come back before the address is loaded, since the load goes into whichever tab is
    // selected afterwards.
    state->restoreProfileTabs(state->selectedProfileID.get());
    if (url) {
        if (auto tab = state->selectedTab()) tab->load(*url, false);
    } else if (!popup) {
        state->showOmnibar(false, std::string());
    }
    showWindow(*state);
    application_.scheduleSave();
    return state.get();
}

BrowserWindowState* BrowserWindowCoordinator::newPrivateWindow() {
    // newWindow makes the same test, but by then the private profile would already be in the list
    // with no window whose closing could remove it.
    if (application_.onboardingVisible.get() && !application_.windows->empty()) {
        auto& first = *application_.windows->front();
        showWindow(first);
        return &first;
    }
    auto profile = makePrivateProfile();
    // The profile has to be in the application's list before newWindow opens a window by its id.
    application_.profiles.modify([&](auto& all) { all.push_back(profile); });
    return newWindow(profile.id, std::nullopt, false);
}

void BrowserWindowCoordinator::restoreWindows() {
    // The windows are restored once the terms are accepted; a first run's onboarding stays over
    // the first of them until the user finishes it.
    // A copy: showing a window may change the list.
    auto windows = application_.makeInitialWindows();
    for (const auto& state : windows) showWindow(*state);
    if (auto error = application_.error.get()) {
        if (!windows.empty()) {
            // The session's problem leads; side files told while the window was shown follow.
            auto told = windows.front()->error.get();
            windows.front()->error = std::nullopt;
            addWindowError(*windows.front(), *error);
            if (told) addWindowError(*windows.front(), *told);
        }
        application_.error = std::nullopt;
    }
}

void BrowserWindowCoordinator::addWindowError(BrowserWindowState& window, const std::string& text) {
    // A problem already on show stays in the same alert, the new one below it.
    const auto& shown = window.error.get();
    // The joined text is complete before it is assigned, so reading the old value through the
    // reference is fine. "A" followed by "B" gives "A", a blank line and "B".
    window.error = shown ? *shown + "\n\n" + text : text;
}

void BrowserWindowCoordinator::tellFileProblem(const std::string& text) {
    // A focused popup is accepted here, while the loop below passes popups over. The loop runs to
    // the end, and its !window test makes it keep the first match.
    BrowserWindowState* window = isOpen(focused_) && focused_->nativeWindow() ? focused_ : nullptr;
    for (const auto& open : application_.windows.get())
        if (!window && open->nativeWindow() && !open->isPopupWindow) window = open.get();
    if (window)
        addWindowError(*window, text);
    else
        untoldFileProblems_.push_back(text);
}

// ---- addresses from outside and the launcher ----

namespace {

// The window's only tab when it is a start page nobody has used yet: no address, no history, not
// loading, not pinned, in no group.
std::shared_ptr<BrowserTab> untouchedStartPage(BrowserWindowState& window) {
    auto tabs = window.tabs();
    if (tabs.size() != 1 || !window.pinnedTabs().empty()) return nullptr;
    auto tab = tabs.front();
    // The tests on requestedURL and loading rule out a tab that has no address yet but has a page
    // on its way; filling it would throw that page away.
    if (tab != window.selectedTab() || tab->url.get() || tab->page.get() != BrowserPage::web || tab->pinned.get() ||
        tab->groupID || tab->currentNavigation.requestedURL || tab->loading.get() || tab->canGoBack.get() || tab->canGoForward.get() ||
        tab->isDisposed.get())
        return nullptr;
    return tab;
}

}  // namespace

void BrowserWindowCoordinator::cancelPendingReopen() {
    // Harmless with nothing pending. The id is cleared as well, so a later call doesn't cancel a
    // task that is already gone.
    if (pendingReopen_) mainQueue_.cancel(*pendingReopen_);
    pendingReopen_.reset();
}

void BrowserWindowCoordinator::open(const std::vector<Url>& addresses) {
    std::vector<Url> kept;
    std::copy_if(addresses.begin(), addresses.end(), std::back_inserter(kept), isWebAddress);
    // When no address passes the filter nothing happens at all: no window comes forward and a
    // pending launcher reopen stays scheduled.
    if (kept.empty()) return;
    cancelPendingReopen();
    BrowserWindowState* target = isOpen(focused_) ? focused_ : activeWindowState();
    if (!target && !application_.windows->empty()) target = application_.windows->back().get();
    // The last address's tab is the one shown: its page loads first, and the others hold their
    // addresses until it has committed (loadShownTabFirst).
    std::vector<std::shared_ptr<BrowserTab>> opened;
    if (!target) {
        // A single address is loaded by newWindow itself, so its tab is recorded as opened. With
        // several, the window is made without an address, and its start page can take the first
        // one below. The address bar that newWindow opens in that case is dismissed next.
        target = newWindow(std::nullopt, kept.size() == 1 ? std::optional<Url>(kept.front()) : std::nullopt, false);
        target->dismissOmnibar();
        if (kept.size() == 1) opened.push_back(target->selectedTab());
    }
    if (opened.empty())
        if (auto blank = untouchedStartPage(*target)) {
            // A window that shows nothing but an untouched start page (a fresh profile's first
            // window, say) takes the first address there: opening an address leaves no empty tab.
            target->dismissOmnibar();
            if (kept.size() == 1)
                blank->load(kept.front(), false);
            else
                blank->holdAddress(kept.front());
            opened.push_back(blank);
        }
    // Starts after the addresses already placed: for A, B and C with A in the start page, opened
    // holds one tab and the loop adds B and C. This keeps opened[i] matched to kept[i], which the
    // held list below relies on.
    for (std::size_t next = opened.size(); next < kept.size(); ++next) {
        target->dismissOmnibar();
        opened.push_back(target->openTab(kept[next], std::nullopt, false, nullptr, false, false));
    }
    // For A, B and C, the tab of C is selected and loads first, while A and B go into held, each
    // with its own address. A null tab is left out.
    if (auto shown = opened.back(); shown && opened.size() > 1) {
        target->selectTab(*shown);
        std::vector<HeldTabLoad> held;
        for (std::size_t i = 0; i + 1 < opened.size(); ++i)
            if (opened[i]) held.push_back({opened[i], kept[i]});
        loadShownTabFirst(*shown, std::move(held));
    } else if (shown && !shown->loaded) {
        // Reached with one address: its tab is selected if it has not loaded yet.
        target->selectTab(*shown);
    }
    showWindow(*target);
    target->focusPage();
    // Once more after the current event, which may still move the focus.
    mainQueue_.post([weak = std::weak_ptr<BrowserWindowState>(shared(*target))] {
        if (auto state = weak.lock()) state->focusPage();
    });
}

void BrowserWindowCoordinator::reopenFromDock() {
    cancelPendingReopen();
    BrowserWindowState* target = activeWindowState();
    if (!target && !application_.windows->empty()) target = application_.windows->back().get();
    if (target) {
        showWindow(*target);
        return;
    }
    // The short wait leaves room for a request that brings its own window, since open and
    // newWindow both cancel this task. Using the launcher again restarts the wait.
    pendingReopen_ = mainQueue_.postAfter(std::chrono::milliseconds(100),
                                          lifetime_.guard([](BrowserWindowCoordinator& self) {
                                              // Cleared first because newWindow below calls
                                              // cancelPendingReopen, which would otherwise try to
                                              // cancel the task that is now running.
                                              self.pendingReopen_.reset();
                                              // Looked up afresh, as a window may have appeared
                                              // during the wait; a new one is made only if the
                                              // list is still empty.
                                              BrowserWindowState* target = self.activeWindowState();
                                              if (!target && !self.application_.windows->empty())
                                                  target = self.application_.windows->back().get();
                                              if (target)
                                                  self.showWindow(*target);
                                              else
                                                  self.newWindow(std::nullopt, std::nullopt, false);
                                          }));
}

void BrowserWindowCoordinator::handleOpenURL(const Url& url) {
    // Unlike open, this has no fallback to the last window in the list: without an active window
    // the link gets a new one.
    if (auto* active = activeWindowState()) {
        host_.present(*active);
        active->openTab(url, std::nullopt, false, nullptr, true);
        return;
    }
    newWindow(std::nullopt, url, false);
}

// ---- the settings and About windows ----

void BrowserWindowCoordinator::showSettings(BrowserWindowState& window, const std::string& pane) {
    if (application_.onboardingVisible.get()) return;
    // The same window without a section keeps the place the user moved to.
    bool rebuild = settingsOwner_ != &window || !pane.empty();
    // The same owner with an empty pane gives rebuild false, and "general" is just the name passed
    // along. A named pane or another owner gives true.
    host_.showSettingsWindow(window, pane.empty() ? "general" : pane, rebuild);
    // Updated only after rebuild was worked out, because that compares the caller with the
    // previous owner.
    settingsOwner_ = &window;
}

void BrowserWindowCoordinator::showAbout() {
    if (application_.onboardingVisible.get()) return;
    host_.showAboutWindow();
}

// ---- sheets ----

bool BrowserWindowCoordinator::canShowSheet(const Uuid& windowID) const {
    // The window is found by id, not by pointer, so a sheet waiting for a window that has closed
    // simply gets false. A window without a native window, or one that is hidden, gives false too.
    for (const auto& window : application_.windows.get())
        if (window->id == windowID) return window->nativeWindow() && host_.isVisible(*window);
    return false;
}

void BrowserWindowCoordinator::enqueueSheet(BrowserWindowState& window, WindowSheetQueue::Start start,
                                            WindowSheetQueue::Cancel cancel) {
    sheets_.enqueue(window.id, std::move(start), std::move(cancel));
}

bool BrowserWindowCoordinator::isOnScreen(const BrowserWindowState& window) const { return canShowSheet(window.id); }

bool BrowserWindowCoordinator::isPresentingSheet(const BrowserWindowState& window) const {
    return sheets_.isPresenting(window.id);
}

// ---- closing and reopening ----

BrowserWindowCoordinator::CloseDecision BrowserWindowCoordinator::windowShouldClose(BrowserWindowState& state,
                                                                                    CloseQuestion* question) {
    if (terminating || !isOpen(&state)) return CloseDecision::close;
    const auto& busy = application_.busyProfileIDs.get();
    // The selected profile counts along with those that have a workspace here. One busy profile is
    // enough to refuse, and this comes before the preference, so turning the warning off does not
    // let a busy window close.
    bool busyHere = busy.count(state.selectedProfileID.get()) > 0;
    for (const auto& [profileID, workspace] : state.tabStrip.workspaces)
        busyHere = busyHere || busy.count(profileID) > 0;
    if (busyHere) {
        state.error = std::string(busyWindowCloseMessage);
        return CloseDecision::refuse;
    }
    if (!application_.preferences().effectiveWarnBeforeClosingOtherProfiles()) return CloseDecision::close;
    auto others = state.otherProfileTabs();
    if (others.empty()) return CloseDecision::close;
    // If two other profiles hold 3 and 1 tabs, the question is built from 4 tabs and 2 profiles.
    // Callers may pass no question and still get ask.
    int tabs = 0;
    for (const auto& [profileID, held] : others) tabs += static_cast<int>(held.size());
    if (question) *question = closeQuestion(tabs, static_cast<int>(others.size()));
    return CloseDecision::ask;
}

bool BrowserWindowCoordinator::answerCloseQuestion(bool closeWindow, bool stopAsking) {
    // Declining leaves the preference alone even if stopAsking is set, so the warning appears
    // again next time.
    if (!closeWindow) return false;
    if (stopAsking) {
        // A copy is changed and handed back whole, so the change goes through setPreferences.
        auto preferences = application_.preferences();
        preferences.warnBeforeClosingOtherProfiles = false;
        application_.setPreferences(preferences);
        application_.scheduleSave();
    }
    return true;
}

std::map<Uuid, std::shared_ptr<SessionState>> BrowserWindowCoordinator::interactionStates(
    const SavedWindow& saved) const {
    std::map<Uuid, std::shared_ptr<SessionState>> states;
    const auto& runtimes = application_.runtimes();
    for (const auto& [profileID, workspace] : saved.workspaces) {
        auto runtime = runtimes.find(profileID);
        // Profiles without a runtime have no live tabs to ask, so their tabs get no entry.
        if (runtime == runtimes.end() || !runtime->second) continue;
        for (const auto& tab : workspace.tabs) {
            auto live = runtime->second->tab(tab.id);
            if (!live) continue;
            std::shared_ptr<SessionState> state;
            // A tab with a page gives its current state; one without, or whose page gives none,
            // falls back to the state kept when it went to sleep. Tabs with neither are left out
            // of the map.
            if (const PageNavigation* view = live->existingWebView().get()) state = view->sessionState();
            if (!state) state = live->currentNavigation.sleepState;
            if (state) states.emplace(tab.id, std::move(state));
        }
    }
    return states;
}

void BrowserWindowCoordinator::windowWillClose(BrowserWindowState& closing) {
    if (terminating) return;
    // This shared pointer keeps the state alive after it leaves the list further down; the rest of
    // the method still reads its id and workspaces.
    auto state = shared(closing);
    if (!state) return;
    if (application_.windows->size() == 1) {
        // The last window: the program ends and the session keeps the window for the next
        // launch, as quitting would.
        terminating = true;
        host_.quit();
        return;
    }
    // A private window is not remembered; a regular one is, without private workspaces
    // (the saved form leaves them out), so no private page outlives its profile.
    if (!state->selectedProfileRecord().privateMode)
        if (auto saved = state->savedWindow()) {
            // Taken while the tabs still have their pages, before the teardown below, and before
            // saved is moved into the closed window entry.
            auto states = interactionStates(*saved);
            closedWindows_.push(
                ClosedWindow{std::move(*saved), std::move(states), application_.environment().clock.now()});
        }
    sheets_.release(state->id);
    application_.downloads().windowClosed(state->id);
    state->windowWillClose();
    host_.releaseWindow(state);
    // Taken out before the focus, settings and private profile steps, so each of them sees only
    // the windows that remain.
    application_.windows.modify(
        [&](auto& all) { std::erase_if(all, [&](const auto& w) { return w->id == state->id; }); });
    if (focused_ == state.get()) {
        BrowserWindowState* next = nullptr;
        const auto& all = application_.windows.get();
        // Searches from the newest end for a visible window, and settles for the last in the list
        // if none is. With A shown, B hidden and C closing, A gets the focus.
        for (auto it = all.rbegin(); it != all.rend() && !next; ++it)
            if ((*it)->nativeWindow() && host_.isVisible(**it)) next = it->get();
        if (!next && !all.empty()) next = all.back().get();
        setFocused(next);
        std::weak_ptr<BrowserWindowState> weak = next ? shared(*next) : nullptr;
        // Things may change before this runs, so it checks again: the program must be active, no
        // auxiliary window may be key, and the target must still be open, visible and not key
        // already.
        mainQueue_.post(lifetime_.guard([weak](BrowserWindowCoordinator& self) {
            auto target = weak.lock();
            if (target && self.isOpen(target.get()) && self.host_.isActive() && !self.host_.auxiliaryWindowIsKey() &&
                target->nativeWindow() && self.host_.isVisible(*target) && !target->nativeWindow()->isKeyWindow())
                self.host_.present(*target);
        }));
    }
    if (settingsOwner_ == state.get()) {
        // Must follow the focus step, so focused_ already names the next window or null. The
        // pointer is replaced here so that it never outlives the closed state.
        settingsOwner_ = focused_;
        if (focused_)
            host_.showSettingsWindow(*focused_, "general", true);
        else
            host_.closeSettingsWindow();
    }
    for (const auto& entry : state->tabStrip.workspaces) {
        // Not a structured binding: clang 14 (the fuzz build) can't capture one.
        const Uuid& profileID = entry.first;
        const Profile* profile = application_.profile(profileID);
        if (!profile || !profile->privateMode) continue;
        const auto& all = application_.windows.get();
        // Another window can hold a workspace of the same private profile; the profile then stays
        // until the last such window closes.
        bool shown = std::any_of(all.begin(), all.end(),
                                 [&](const auto& w) { return w->tabStrip.workspaces.count(profileID); });
        if (shown) continue;
        application_.removePrivateProfile(profileID);
        // profileID refers to a key in the closed state's workspaces, which state keeps alive, so
        // it is still valid once the profile itself is gone.
        closedWindows_.forget(profileID);
    }
    // Comes last, so what is saved has neither the closed window nor the private profiles removed
    // with it.
    application_.saveAllInBackground();
}

std::optional<std::shared_ptr<BrowserWindowState>> BrowserWindowCoordinator::reopenLastClosedWindow() {
    // Tested before taking from the stack, so a request made during onboarding does not use up the
    // remembered window.
    if (application_.onboardingVisible.get()) return std::nullopt;
    return reopen(closedWindows_.takeReopenable(application_.profiles.get()));
}

BrowserWindowState* BrowserWindowCoordinator::reopenClosedWindow(const Uuid& windowID) {
    if (application_.onboardingVisible.get()) return nullptr;
    auto state = reopen(closedWindows_.take(windowID, application_.profiles.get()));
    // The raw pointer stays valid after the local optional goes, because the application's window
    // list holds the state too.
    return state ? state->get() : nullptr;
}

std::optional<std::shared_ptr<BrowserWindowState>> BrowserWindowCoordinator::reopen(
    std::optional<ClosedWindow> entry) {
    if (!entry) return std::nullopt;
    auto state = application_.openWindow(std::nullopt, entry->saved, false);
    // Put in place before the tabs are restored, so the saved page states are at hand, by tab id,
    // when the tabs come back.
    state->restoredInteractionStates = std::move(entry->interactionStates);
    state->restoreProfileTabs(state->selectedProfileID.get());
    showWindow(*state);
    application_.scheduleSave();
    return state;
}

bool BrowserWindowCoordinator::canReopenClosedWindow() const {
    return !application_.onboardingVisible.get() && closedWindows_.canReopen(application_.profiles.get());
}

void BrowserWindowCoordinator::forgetClosedWindows(const Uuid& profileID) { closedWindows_.forget(profileID); }

// ---- onboarding ----

void BrowserWindowCoordinator::applyOnboardingArrangement() {
    // A copy, since the host calls below may change the list while it is being walked.
    const auto windows = application_.windows.get();
    if (application_.onboardingVisible.get() && !windows.empty()) {
        auto& first = *windows.front();
        onboardingWindowsLocked_ = true;
        for (const auto& window : windows) {
            if (window.get() == &first || !window->nativeWindow() || !host_.isVisible(*window)) continue;
            // showWindow or an earlier run may have listed this window already; a second entry
            // would present it twice when onboarding ends.
            bool listed = std::any_of(hiddenForOnboarding_.begin(), hiddenForOnboarding_.end(),
                                      [&](const auto& weak) { return weak.lock() == window; });
            if (!listed) hiddenForOnboarding_.push_back(window);
            host_.orderOut(*window);
        }
        if (first.nativeWindow()) {
            host_.setOnboardingLock(first, true);
            host_.present(first);
        }
        return;
    }
    // Also reached when onboarding is up but no window exists yet. Unless an earlier run locked
    // the windows there is nothing to undo.
    if (!onboardingWindowsLocked_) return;
    onboardingWindowsLocked_ = false;
    for (const auto& window : windows)
        if (window->nativeWindow()) host_.setOnboardingLock(*window, false);
    // Emptied before the windows are presented, so a later run doesn't bring the same ones back
    // again. Those closed in the meantime fail the weak lock or isOpen and are skipped.
    auto hidden = std::exchange(hiddenForOnboarding_, {});
    for (const auto& weak : hidden)
        if (auto window = weak.lock(); window && isOpen(window.get()) && window->nativeWindow())
            host_.present(*window);
    // Presented last, so the focused window ends up in front of those just brought back.
    if (focused_ && focused_->nativeWindow()) host_.present(*focused_);
}

// ---- what the menus show ----

BrowserWindowCoordinator::CommandSnapshot BrowserWindowCoordinator::makeCommandSnapshot() const {
    CommandSnapshot snapshot;
    for (const auto& profile : application_.profiles.get())
        snapshot.profiles.push_back(profile.id.toString() + "\n" + profile.name + "\n" +
                                    (profile.privateMode ? "true" : "false"));
    snapshot.onboarding = application_.onboardingVisible.get();
    snapshot.developer = application_.preferences().effectiveDeveloperMenu();
    auto* window = activeWindowState();
    // Without an active window the remaining fields keep their defaults: no profile, no favourites
    // and all navigation flags false.
    if (!window) return snapshot;
    snapshot.profileID = window->selectedProfileID.get();
    const auto& favorites = window->profileRecord(*snapshot.profileID).favorites;
    // Favourites past the limit stay out of the snapshot, so a change to one of them alone does
    // not announce a menu change.
    for (std::size_t i = 0; i < favorites.size() && i < bookmarksMenuLimit; ++i)
        snapshot.favorites.push_back(favorites[i].id.toString() + "\n" + favorites[i].title + "\n" +
                                     favorites[i].address);
    snapshot.userAgent = window->userAgents.selectedSiteMode();
    if (auto tab = window->selectedTab()) {
        snapshot.navigation = {tab->canGoBack.get(), tab->canGoForward.get(), tab->url.get().has_value(),
                               tab->loading.get()};
        snapshot.livePage = tab->isLiveWebPage();
    }
    return snapshot;
}

void BrowserWindowCoordinator::scheduleCommandSnapshot() {
    if (notificationPending_) return;
    notificationPending_ = true;
    mainQueue_.post(lifetime_.guard([](BrowserWindowCoordinator& self) { self.publishCommandSnapshot(); }));
}

void BrowserWindowCoordinator::publishCommandSnapshot() {
    // Cleared before the snapshot is built, so a change made by a listener during the emit below
    // can schedule another round.
    notificationPending_ = false;
    auto snapshot = makeCommandSnapshot();
    // The stored optional starts empty and so differs from any snapshot, which means the first one
    // is announced.
    if (commandSnapshot_ == snapshot) return;
    // Stored before the signal, so a listener that calls commandSnapshot() reads the new one.
    commandSnapshot_ = std::move(snapshot);
    objectWillChange.emit();
}

}  // namespace mirl
