/*
 * Gives one profile's extensions their view of closed tabs and windows, of other computers' tabs,
 * and of searching. The sessions side keeps no list of its own: each request is read afresh from
 * the open windows and the coordinator's stack, and restoring looks the chosen entry up again in
 * the place it came from. Its signal watchers serve only to announce changes, gathered into one
 * announcement per main-queue turn. The search side reads the preferences on each call and picks a
 * tab or window for the results.
 */
#include "core/app/ExtensionBrowsingHosts.h"

#include <algorithm>
#include <map>

#include "core/app/BrowserApplication.h"
#include "core/app/ExtensionTabCalls.h"
#include "core/base/Lifetime.h"
#include "core/base/UrlValue.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/model/Profile.h"
#include "core/sync/SyncDocument.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/ClosedWindows.h"
#include "core/windows/WindowCoordinator.h"

namespace mirl {

namespace {

// A tab that isn't live, as its record shows it.
ExtensionTabFacts recordFacts(const SavedTab& saved, std::int64_t index, bool active) {
    // A window ID of -1 says that no open window holds the tab. A title the user gave wins over
    // the page's own.
    ExtensionTabFacts facts;
    facts.windowID = -1;
    facts.index = index;
    facts.active = active;
    facts.pinned = saved.pinned;
    facts.title = saved.customTitle.value_or(saved.title);
    facts.url = saved.address;
    return facts;
}

// Watches three sources: the list of windows, each window's closed tabs and the stack of closed
// windows. The last two come and go, so watch() brings their connections up to date whenever the
// list changes and before each listing.
class ApplicationSessions final : public SessionsHost {
public:
    ApplicationSessions(BrowserApplication& application, const Uuid& profileID,
                        std::function<std::vector<SyncedMac>()> otherComputers)
        : application_(application), profileID_(profileID), otherComputers_(std::move(otherComputers)) {
        windowsWatch_ = application_.windows.changed().connect([this] { watch(); });
        watch();
    }
    // The slots capture a bare `this`, so they have to be disconnected before the object goes.
    ~ApplicationSessions() override {
        windowsWatch_.disconnect();
        for (auto& [id, connection] : windowWatches_) connection.disconnect();
        stackWatch_.disconnect();
    }

    std::vector<ClosedSession> recentlyClosed() override {
        // A coordinator or its stack may have appeared since the last window change; without this
        // call its later changes would go unannounced.
        watch();
        std::vector<ClosedSession> out;
        // A private profile's pages are listed nowhere once closed, as the menus don't list them.
        const Profile* profile = application_.profile(profileID_);
        if (!profile || profile->privateMode) return out;
        auto* calls = ExtensionTabCalls::of(application_);
        for (const auto& window : application_.windows.get()) {
            auto found = window->tabStrip.closedTabs.find(profileID_);
            if (found == window->tabStrip.closedTabs.end()) continue;
            // Read from the back, so that the stable sort below leaves the later entry first when
            // two have the same closing time.
            for (auto closed = found->second.rbegin(); closed != found->second.rend(); ++closed) {
                ExtensionTabFacts facts = recordFacts(closed->saved, 0, false);
                if (calls) facts.windowID = calls->windowNumber(window->id);
                out.push_back({closed->saved.id.toString(), closed->closedAt, facts, std::nullopt});
            }
        }
        if (auto* stack = closedWindows())
            for (auto entry = stack->entries().rbegin(); entry != stack->entries().rend(); ++entry) {
                auto workspace = entry->saved.workspaces.find(profileID_);
                if (workspace == entry->saved.workspaces.end()) continue;
                // Only this profile's tabs are listed, though the closed window may have held
                // other profiles too. A window without the profile was skipped above.
                ExtensionWindowFacts window;
                for (const auto& saved : workspace->second.tabs)
                    window.tabs.push_back(recordFacts(saved, static_cast<std::int64_t>(window.tabs.size()),
                                                      workspace->second.selectedTab == saved.id));
                out.push_back({entry->saved.id.toString(), entry->closedAt, std::nullopt, std::move(window)});
            }
        std::stable_sort(out.begin(), out.end(), [](const ClosedSession& a, const ClosedSession& b) {
            return a.closedAt > b.closedAt;
        });
        return out;
    }

    // Without an ID the newest entry is restored, which is the first of the sorted list. The
    // target points into the local copy, so it stays valid while reopening changes the lists
    // behind it. None is returned when nothing matches or a step fails.
    std::optional<RestoredSession> restore(const std::optional<std::string>& sessionID) override {
        auto closed = recentlyClosed();
        auto target =
            sessionID
                ? std::find_if(closed.begin(), closed.end(),
                               [&](const ClosedSession& entry) { return entry.sessionID == *sessionID; })
                : closed.begin();
        if (target == closed.end()) return std::nullopt;
        auto* calls = ExtensionTabCalls::of(application_);
        if (!calls) return std::nullopt;
        RestoredSession restored;
        restored.restoredAt = application_.environment().clock.now();
        if (target->tab) {
            // The entry does not say which window keeps the closed tab, so the windows are
            // searched again by the tab's ID.
            for (const auto& window : application_.windows.get()) {
                auto found = window->tabStrip.closedTabs.find(profileID_);
                if (found == window->tabStrip.closedTabs.end()) continue;
                auto closedTab = std::find_if(
                    found->second.begin(), found->second.end(),
                    [&](const ClosedTab& tab) { return tab.saved.id.toString() == target->sessionID; });
                if (closedTab == found->second.end()) continue;
                // The window reopens the tab among the profile's own, as its reopen command does.
                window->selectProfile(profileID_, false);
                if (!window->reopenClosedTab(closedTab->saved.id)) return std::nullopt;
                // Counts on the reopened tab being the window's selected one; its facts are then
                // taken from a fresh listing.
                auto reopened = window->selectedTab();
                if (!reopened) return std::nullopt;
                restored.tab = liveTab(*calls, reopened->id);
                return restored.tab ? std::optional(restored) : std::nullopt;
            }
            return std::nullopt;
        }
        auto* coordinator = application_.coordinator;
        if (!coordinator) return std::nullopt;
        // The entry carries its ID as text, so it is matched back to the stack's own Uuid.
        Uuid windowID;
        if (auto* stack = coordinator->closedWindowStack())
            for (const auto& entry : stack->entries())
                if (entry.saved.id.toString() == target->sessionID) windowID = entry.saved.id;
        auto* reopened = coordinator->reopenClosedWindow(windowID);
        if (!reopened) return std::nullopt;
        if (reopened->tabStrip.workspaces.count(profileID_)) reopened->selectProfile(profileID_, false);
        // The listing holds only windows with a workspace for this profile. A reopened window that
        // has none is not found there, and the result is none.
        const std::int64_t number = calls->windowNumber(reopened->id);
        for (auto& facts : calls->windows(profileID_))
            if (facts.id == number) restored.window = std::move(facts);
        return restored.window ? std::optional(restored) : std::nullopt;
    }

    // Lists the computers that have at least one tab of this profile, the most recently updated
    // first. Indexes count within the profile: tabs of profiles A, B, A give A's tabs the indexes
    // 0 and 1. A private profile gets an empty list.
    std::vector<SyncedDevice> devices() override {
        std::vector<SyncedDevice> out;
        const Profile* profile = application_.profile(profileID_);
        if (!profile || profile->privateMode || !otherComputers_) return out;
        for (const auto& mac : otherComputers_()) {
            SyncedDevice device{mac.name, mac.updatedAt, {}};
            for (const auto& tab : mac.tabs) {
                if (tab.profileID != profileID_) continue;
                ExtensionTabFacts facts;
                facts.windowID = -1;
                facts.index = static_cast<std::int64_t>(device.tabs.size());
                facts.title = tab.title;
                facts.url = tab.address;
                device.tabs.push_back(std::move(facts));
            }
            if (!device.tabs.empty()) out.push_back(std::move(device));
        }
        std::stable_sort(out.begin(), out.end(), [](const SyncedDevice& a, const SyncedDevice& b) {
            return a.updatedAt > b.updatedAt;
        });
        return out;
    }

private:
    ClosedWindowStack* closedWindows() const {
        return application_.coordinator ? application_.coordinator->closedWindowStack() : nullptr;
    }

    std::optional<ExtensionTabFacts> liveTab(ExtensionTabCalls& calls, const Uuid& tabID) {
        const std::int64_t number = calls.tabNumber(tabID);
        for (const auto& window : calls.windows(profileID_))
            for (const auto& facts : window.tabs)
                if (facts.id == number) return facts;
        return std::nullopt;
    }

    // Follows each open window's closed tabs and the coordinator's closed windows.
    void watch() {
        // Connections of windows still open move over to the new map; what remains in the old one
        // belongs to windows that have gone. With 1 and 2 watched and 2 and 3 open, 2 is carried
        // over, 3 is connected and 1 is disconnected. Carrying over avoids a second connection,
        // which would repeat the call to announce().
        std::map<Uuid, sigc::connection> kept;
        for (const auto& window : application_.windows.get()) {
            auto found = windowWatches_.find(window->id);
            if (found != windowWatches_.end()) {
                kept.emplace(found->first, found->second);
                windowWatches_.erase(found);
                continue;
            }
            kept.emplace(window->id,
                         window->tabStrip.closedTabsChanged.connect([this](const Uuid& profileID) {
                             if (profileID == profileID_) announce();
                         }));
        }
        for (auto& [id, connection] : windowWatches_) connection.disconnect();
        windowWatches_ = std::move(kept);
        // Compared by address, so a stack replaced by another, or by none, drops the old
        // connection first.
        if (auto* stack = closedWindows(); stack != watchedStack_) {
            stackWatch_.disconnect();
            watchedStack_ = stack;
            if (stack) stackWatch_ = stack->changed.connect([this] { announce(); });
        }
    }

    // One announcement per main-queue turn: a closing window changes its tabs and the windows.
    void announce() {
        if (announcing_) return;
        announcing_ = true;
        application_.environment().mainQueue.post(lifetime_.guard([](ApplicationSessions& self) {
            // Cleared before the signal goes out, so a change made by a listener can post a
            // further announcement.
            self.announcing_ = false;
            self.changed.emit();
        }));
    }

    BrowserApplication& application_;
    const Uuid profileID_;
    std::function<std::vector<SyncedMac>()> otherComputers_;
    sigc::connection windowsWatch_;
    std::map<Uuid, sigc::connection> windowWatches_;
    const ClosedWindowStack* watchedStack_ = nullptr;
    sigc::connection stackWatch_;
    bool announcing_ = false;
    Lifetime<ApplicationSessions> lifetime_{this};
};

// Reads the preferences when asked and stores nothing from them, so a changed search engine takes
// effect on the next call.
class ApplicationSearch final : public SearchHost {
public:
    ApplicationSearch(BrowserApplication& application, const Uuid& profileID)
        : application_(application), profileID_(profileID) {}

    SearchSettings settings() override {
        const auto& preferences = application_.preferences();
        return {preferences.effectiveSearchEngine(), preferences.customSearchTemplate};
    }

    // A named tab wins over the disposition. Otherwise the results go to a new window, to the
    // selected tab, or to a new tab of the profile's window.
    void open(const Url& results, std::optional<std::int64_t> tab, SearchDisposition disposition) override {
        if (tab) {
            auto* calls = ExtensionTabCalls::of(application_);
            // The lookup is limited to the profile, so another profile's tab gives the same error
            // as one that does not exist.
            auto live = calls ? calls->tab(profileID_, *tab) : nullptr;
            if (!live) throw ExtensionCallError("No tab with id: " + std::to_string(*tab) + ".");
            live->load(results);
            return;
        }
        auto* window = application_.extensionWindow(profileID_);
        // A window without a workspace for the profile counts as no window, which leads to a new
        // one below.
        if (window && !window->tabStrip.workspaces.count(profileID_)) window = nullptr;
        if (disposition == SearchDisposition::newWindow || !window) {
            if (!application_.coordinator || !application_.coordinator->newWindow(profileID_, results, false))
                throw ExtensionCallError("No current window");
            return;
        }
        if (disposition == SearchDisposition::currentTab && window->selectedProfileID.get() == profileID_)
            if (auto selected = window->selectedTab()) {
                // The selected tab loads it, as a search typed into its address bar does.
                selected->load(results);
                return;
            }
        // Reached for a new tab, and for the current tab when the window shows another profile or
        // has nothing selected. The last argument asks for the new tab to be the active one.
        window->openTab(results, profileID_, false, nullptr, true);
    }

private:
    BrowserApplication& application_;
    const Uuid profileID_;
};

}  // namespace

std::shared_ptr<SessionsHost> makeApplicationSessions(
    BrowserApplication& application, const Uuid& profileID,
    std::function<std::vector<SyncedMac>()> otherComputers) {
    return std::make_shared<ApplicationSessions>(application, profileID, std::move(otherComputers));
}

std::shared_ptr<SearchHost> makeApplicationSearch(BrowserApplication& application, const Uuid& profileID) {
    return std::make_shared<ApplicationSearch>(application, profileID);
}

}  // namespace mirl
