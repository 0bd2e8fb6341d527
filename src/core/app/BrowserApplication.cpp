#include "core/app/BrowserApplication.h"

#include <algorithm>

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/SideChatAccess.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/downloads/DownloadManager.h"
#include "core/extensions/ExtensionManager.h"
#include "core/base/AtomicFile.h"
#include "core/windows/BrowserWindowState.h"
#include "core/session/PendingProfileDeletions.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/session/SessionBackups.h"
#include "core/session/SessionLoad.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/onboarding/LegalAcceptance.h"
#include "core/passwords/PasswordVault.h"
#include "core/privacy/ContentBlocker.h"
#include "core/search/TopLevelDomains.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sites/FaviconService.h"
#include "core/sites/PopularSites.h"
#include "core/start/StartTimerService.h"
#include "core/start/WeatherLocationMonitor.h"
#include "core/start/WeatherService.h"
#include "core/sync/ICloudSync.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/WebNotifications.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/WindowCoordinator.h"

namespace mirl {

using namespace std::chrono_literals;

namespace {

constexpr auto saveDelay = 300ms;
constexpr auto sleepPassPeriod = 60s;
// At most this many tabs are asked per sleeping pass, one after another.
constexpr std::size_t sleepProbesPerPass = 8;
// Waits before the second, third and fourth attempt to remove a profile's data store.
constexpr std::chrono::milliseconds storeRemovalRetries[] = {100ms, 300ms, 1000ms};

const char* const keepOneProfileText = "Keep at least one regular profile in mirl.";
const char* const waitForDataOperationText =
    "Wait for this profile’s data operation to finish before deleting it.";
const char* const cleanupPendingText = "Profile data cleanup is pending: ";

// What an exception says, for the texts that report it.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// The platform's text for a save that has nothing to write.
FileError nothingToWrite() { return FileError("The file couldn’t be saved.", 0); }

// Calls `f` with the application while it exists.
template <class F>
auto whileAlive(std::weak_ptr<BrowserApplication*> weak, F f) {
    return [weak = std::move(weak), f = std::move(f)](auto&&... args) mutable {
        if (auto self = weak.lock(); self && *self) f(**self, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

std::optional<std::filesystem::path> weatherCacheURL(const AppPaths& paths) {
    if (paths.cacheHome().empty()) return std::nullopt;
    return paths.cacheHome() / "app.quorvel.mirl" / "weather-v1.json";
}

BrowserApplication::Options::Options() = default;
BrowserApplication::Options::~Options() = default;
BrowserApplication::Options::Options(Options&&) noexcept = default;
BrowserApplication::Options& BrowserApplication::Options::operator=(Options&&) noexcept = default;

BrowserApplication::BrowserApplication(BrowserEnvironment environment)
    : BrowserApplication(std::move(environment), Options{}) {}

BrowserApplication::BrowserApplication(BrowserEnvironment environment, Options options)
    : environment_(std::move(environment)),
      directory_(options.directory ? *options.directory : environment_.paths.dataHome() / "mirl"),
      terms_(options.terms),
      blocker_(std::make_unique<ContentBlocker>()),
      downloads_(std::make_unique<DownloadManager>()),
      weather_(std::make_unique<WeatherService>(weatherCacheURL(environment_.paths))),
      chatArchive_(std::move(options.chatArchive)),
      chatGPTAccount_(std::move(options.chatGPTAccount)),
      claudeAccount_(std::move(options.claudeAccount)),
      favicons_(options.favicons ? std::move(options.favicons)
                                 : std::make_unique<FaviconService>(directory_ / "Favicons")),
      sites_(std::make_unique<PopularSites>()),
      tabPreviews_(std::make_unique<TabPreviewCache>()) {
    loadSession(!options.directory.has_value());

    downloads_->setup(directory_);
    downloads_->pruneExpiredTransfers(preferences().effectiveDownloadCacheDays(), environment_.clock.now());
    downloads_->cacheRetentionDays = [weak = weakHandle()]() -> std::int64_t {
        auto self = weak.lock();
        return self && *self ? (*self)->preferences().effectiveDownloadCacheDays() : 7;
    };
    downloads_->startMaintenance();
    startTimers();

    auto forward = [this] { objectWillChange.emit(); };
    observers_.push_back(blocker_->objectWillChange.connect(forward));
    observers_.push_back(downloads_->objectWillChange.connect(forward));
    observers_.push_back(weather_->objectWillChange.connect(forward));
    observers_.push_back(sites_->objectWillChange.connect(forward));
    observers_.push_back(tabPreviews_->objectWillChange.connect(forward));

    // Runs once the code that made the application (the window coordinator) has finished.
    environment_.mainQueue.post(whileAlive(
        weakHandle(), [waits = options.waitsForTerms](BrowserApplication& self) { self.startUp(waits); }));
}

BrowserApplication::~BrowserApplication() {
    *alive_ = nullptr;
    if (sleepingTask_) environment_.mainQueue.cancel(*sleepingTask_);
    if (saveTask_) environment_.mainQueue.cancel(*saveTask_);
    for (auto& observer : observers_) observer.disconnect();
}

void BrowserApplication::loadSession(bool defaultDirectory) {
    LoadedSession session = readSession(directory_, defaultDirectory);
    repairSession(session);
    pendingProfileDeletions = std::move(session.pendingProfileDeletions);
    restoredWindows = std::move(session.restoredWindows);
    onboardingVisible = session.onboardingVisible;
    profiles = std::move(session.profiles);
    setPreferences(std::move(session.preferences));
    if (session.error) error = session.error;
}

// ---- start-up ----

void BrowserApplication::startUp(bool waitsForTerms) {
    auto afterTerms = whileAlive(weakHandle(), [waitsForTerms](BrowserApplication& self, bool accepted) {
        if (!accepted) return;
        self.finishPendingDeletions(whileAlive(self.weakHandle(), [waitsForTerms](BrowserApplication& self) {
            auto becomeReady = whileAlive(self.weakHandle(), [waitsForTerms](BrowserApplication& self) {
                self.ready = true;
                // Copied: restoring a window's tabs may open or close windows.
                auto open = self.windows.get();
                for (const auto& window : open) self.restoreTabs(*window);
                if (waitsForTerms) self.startServices();
            });
            if (waitsForTerms)
                self.blocker().start(becomeReady);
            else
                becomeReady();
        }));
    });
    if (waitsForTerms && terms_)
        terms_->waitUntilAccepted(afterTerms);
    else
        afterTerms(true);
}

void BrowserApplication::finishPendingDeletions(std::function<void()> next) {
    if (pendingProfileDeletions.empty()) {
        next();
        return;
    }
    try {
        // The session must stop naming the profiles before their data goes.
        saveSessionNow();
    } catch (...) {
        error = cleanupPendingText + describe(std::current_exception());
        next();
        return;
    }
    finishPendingDeletion({pendingProfileDeletions.begin(), pendingProfileDeletions.end()}, 0,
                          std::move(next));
}

void BrowserApplication::finishPendingDeletion(std::vector<Uuid> ids, std::size_t index,
                                               std::function<void()> next) {
    if (index == ids.size()) {
        next();
        return;
    }
    Uuid id = ids[index];
    removeProfileData(id, whileAlive(weakHandle(), [ids = std::move(ids), index, next](
                                                       BrowserApplication& self, std::exception_ptr failure) {
                          if (failure) {
                              // The failed id and the rest stay journaled for the next launch.
                              self.error = cleanupPendingText + describe(failure);
                              next();
                              return;
                          }
                          self.finishPendingDeletion(ids, index + 1, next);
                      }));
}

void BrowserApplication::startServices() {
    auto& monitor = makeResourceMonitor();
    observers_.push_back(monitor.objectWillChange.connect([this] { objectWillChange.emit(); }));

    auto afterSync = whileAlive(weakHandle(), [](BrowserApplication& self) {
        self.startTabSleeping();
        self.environment_.topLevelDomains.refresh(self.directory(), self.environment_.mainQueue,
                                                  self.environment_.clock);
        self.sites().load(
            self.directory(), self.preferences().effectiveRemoteSites(),
            whileAlive(self.weakHandle(), [](BrowserApplication& self) {
                const auto& p = self.preferences();
                if (p.effectiveWeatherUsesCurrentLocation()) {
                    auto& location = self.weatherLocation();
                    switch (location.authorization) {
                        case LocationAuthorization::notDetermined:
                            location.fail(
                                "enable current location in weather settings to allow location "
                                "access");
                            break;
                        case LocationAuthorization::authorizedAlways:
                            location.requestLocation();
                            break;
                        case LocationAuthorization::denied:
                            location.fail("allow location access in Settings to see local weather");
                            break;
                    }
                } else if (!p.weatherCity.empty()) {
                    self.weather().refresh(p.weatherCity, p.fahrenheit, p.effectiveWeatherProvider(),
                                           nullptr);
                }
            }));
    });
    auto& sync = cloudSync();
    if (sync.enabled.get()) {
        sync.startRefreshing();
        sync.start(false, afterSync);
    } else {
        afterSync();
    }
}

// ---- services ----

ResourceMonitor& BrowserApplication::makeResourceMonitor() {
    if (!resourceMonitor_) resourceMonitor_ = std::make_unique<ResourceMonitor>(weakHandle());
    return *resourceMonitor_;
}

WeatherLocationMonitor& BrowserApplication::weatherLocation() {
    if (!weatherLocation_) weatherLocation_ = std::make_unique<WeatherLocationMonitor>(weakHandle());
    return *weatherLocation_;
}

ChatArchive& BrowserApplication::chatArchive() {
    if (!chatArchive_) chatArchive_ = std::make_unique<ChatArchive>(directory_);
    return *chatArchive_;
}

SideChatAccess& BrowserApplication::sideChatAccess() {
    if (!sideChatAccess_)
        sideChatAccess_ = std::make_unique<SideChatAccess>(
            whileAlive(weakHandle(), [](BrowserApplication& self) { self.sideChatDidLock(); }));
    return *sideChatAccess_;
}

ICloudSync& BrowserApplication::cloudSync() {
    if (!cloudSync_) cloudSync_ = std::make_unique<ICloudSync>(weakHandle());
    return *cloudSync_;
}

WebNotifications& BrowserApplication::notifications() {
    if (!notifications_) notifications_ = std::make_unique<WebNotifications>(weakHandle());
    return *notifications_;
}

StartTimerService& BrowserApplication::startTimers() {
    if (!startTimers_) {
        std::set<Uuid> regular;
        for (const auto& p : profiles.get())
            if (!p.privateMode) regular.insert(p.id);
        // Countdowns do not run yet, so nothing finishes; the finishing sound comes with them.
        startTimers_ =
            std::make_unique<StartTimerService>(directory_ / "start-timers.json", regular, true, nullptr);
    }
    return *startTimers_;
}

ChatGPTAccount& BrowserApplication::chatGPTAccount() {
    if (!chatGPTAccount_)
        chatGPTAccount_ = std::make_unique<ChatGPTAccount>(true, environment_.defaults, "primary");
    return *chatGPTAccount_;
}

ChatGPTAccounts& BrowserApplication::chatGPTAccounts() {
    if (!chatGPTAccounts_)
        chatGPTAccounts_ = std::make_unique<ChatGPTAccounts>(chatGPTAccount(), environment_.defaults);
    return *chatGPTAccounts_;
}

ClaudeAccount& BrowserApplication::claudeAccount() {
    if (!claudeAccount_) claudeAccount_ = std::make_unique<ClaudeAccount>(true, environment_.defaults);
    return *claudeAccount_;
}

void BrowserApplication::removeWebsiteData(const Uuid& identifier, std::function<void()> done) {
    environment_.dataStores.removeAllWebsiteData(identifier, std::move(done));
}

// ---- preferences ----

void BrowserApplication::setPreferences(BrowserPreferences preferences) {
    BrowserPreferences old = preferences_.get();
    preferences_.set(std::move(preferences));
    preferencesDidChange(old);
}

void BrowserApplication::preferencesDidChange(const BrowserPreferences& old) {
    const auto& now = preferences();
    if (old.powerSaver == now.powerSaver && old.powerSaverThreshold == now.powerSaverThreshold &&
        old.gameMode == now.gameMode)
        return;
    if (resourceMonitor_) resourceMonitor_->refreshPowerState();
}

// ---- profiles ----

const Profile* BrowserApplication::profile(const Uuid& profileID) const {
    for (const auto& p : profiles.get())
        if (p.id == profileID) return &p;
    return nullptr;
}

ProfileRuntime* BrowserApplication::runtime(const Uuid& profileID) {
    if (auto it = runtimes_.find(profileID); it != runtimes_.end()) return it->second.get();
    const Profile* p = profile(profileID);
    if (!p) return nullptr;
    auto* runtime =
        runtimes_.emplace(profileID, std::make_unique<ProfileRuntime>(*p, *this)).first->second.get();
    // The extensions load after the caller has the runtime; deletion cancels a load not begun.
    runtime->extensionRestoration =
        environment_.mainQueue.post(whileAlive(weakHandle(), [profileID](BrowserApplication& self) {
            auto it = self.runtimes_.find(profileID);
            if (it == self.runtimes_.end()) return;
            it->second->extensions().restoreExtensions(
                whileAlive(self.weakHandle(), [profileID](BrowserApplication& self) {
                    if (auto it = self.runtimes_.find(profileID); it != self.runtimes_.end())
                        it->second->finishExtensionRestoration();
                }));
        }));
    return runtime;
}

void BrowserApplication::updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) {
    const auto& list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == profileID; });
    if (it == list.end()) return;
    auto index = static_cast<std::size_t>(it - list.begin());
    // Changed in place: a profile may carry 50,000 visits, and a visit is recorded per page load.
    profiles.modify([&](std::vector<Profile>& all) {
        Profile& stored = all[index];
        change(stored);
        stored.limitPinGrid();
        stored.tabs.clear();
        stored.selectedTab.reset();
    });
    // The history suggestions of the windows follow the history once the address bar keeps them.
    scheduleSave();
}

void BrowserApplication::moveProfile(const Uuid& profileID, const Uuid& referenceID, bool after) {
    if (profileID == referenceID || !profile(profileID) || !profile(referenceID)) return;
    auto order = profiles.get();
    auto moving =
        std::find_if(order.begin(), order.end(), [&](const Profile& p) { return p.id == profileID; });
    Profile moved = std::move(*moving);
    order.erase(moving);
    auto reference =
        std::find_if(order.begin(), order.end(), [&](const Profile& p) { return p.id == referenceID; });
    if (after) ++reference;
    order.insert(reference, std::move(moved));
    bool same = std::equal(order.begin(), order.end(), profiles->begin(), profiles->end(),
                           [](const Profile& a, const Profile& b) { return a.id == b.id; });
    if (same) return;
    profiles = std::move(order);
    scheduleSave();
}

void BrowserApplication::forgetProfileEverywhere(const Uuid& profileID) {
    // Every window lets go of the profile while its runtime and record still exist.
    for (const auto& window : windows.get()) window->forgetProfile(profileID);
    auto& timers = startTimers();
    if (timers.records->count(profileID)) timers.records.modify([&](auto& all) { all.erase(profileID); });
    timers.privateProfiles.erase(profileID);
    timers.save();
    timers.rescheduleTicker();
    tabPreviews_->removeEntries(profileID);
    runtimes_.erase(profileID);
    profiles.modify(
        [&](auto& all) { std::erase_if(all, [&](const Profile& p) { return p.id == profileID; }); });
}

void BrowserApplication::removePrivateProfile(const Uuid& profileID) {
    const Profile* p = profile(profileID);
    if (!p || !p->privateMode) return;
    favicons_->forgetPrivateProfile(profileID);
    downloads_->removeDownloads(profileID);
    forgetProfileEverywhere(profileID);
    scheduleSave();
}

// ---- deleting profiles ----

bool BrowserApplication::canDeleteProfile(const Uuid& profileID) const {
    const Profile* p = profile(profileID);
    if (!p || p->privateMode) return false;
    auto regular =
        std::count_if(profiles->begin(), profiles->end(), [](const Profile& q) { return !q.privateMode; });
    return regular >= 2 && !pendingProfileDeletions.count(profileID) && !busyProfileIDs->count(profileID);
}

void BrowserApplication::writePendingProfileDeletions(const std::set<Uuid>& ids) {
    mirl::writePendingProfileDeletions(pendingProfileDeletionsFile(directory_), ids);
}

void BrowserApplication::deleteProfile(const Uuid& profileID, Completion done) {
    if (busyProfileIDs->count(profileID) || erasing_.count(profileID)) {
        done(std::make_exception_ptr(ProfileImport::Failure(waitForDataOperationText)));
        return;
    }
    // A deletion whose erase did not finish is retried rather than refused: the profile has
    // already left the model, only its data is left to erase.
    if (pendingProfileDeletions.count(profileID) && !profile(profileID)) {
        removeProfileData(profileID, std::move(done));
        return;
    }
    if (!canDeleteProfile(profileID)) {
        done(std::make_exception_ptr(ProfileImport::Failure(keepOneProfileText)));
        return;
    }
    try {
        auto pending = pendingProfileDeletions;
        pending.insert(profileID);
        writePendingProfileDeletions(pending);
        pendingProfileDeletions = std::move(pending);
    } catch (...) {
        done(std::current_exception());
        return;
    }
    erasing_.insert(profileID);
    auto finish = [this, profileID, done, weak = weakHandle()](std::exception_ptr failure) {
        if (auto self = weak.lock(); self && *self) erasing_.erase(profileID);
        done(failure);
    };

    if (auto it = runtimes_.find(profileID); it != runtimes_.end()) {
        if (it->second->extensionRestoration)
            environment_.mainQueue.cancel(*it->second->extensionRestoration);
        it->second->extensionRestoration.reset();
        it->second->extensions().dispose();
    }
    if (coordinator) coordinator->forgetClosedWindows(profileID);
    downloads_->removeDownloads(profileID);
    downloads_->save();
    notifications().forgetProfile(profileID);
    forgetProfileEverywhere(profileID);
    removeProfileFromSavedWindows(restoredWindows, profileID);

    try {
        saveSessionNow();
    } catch (...) {
        finish(std::current_exception());
        return;
    }
    environment_.mainQueue.post(whileAlive(weakHandle(), [profileID, finish](BrowserApplication& self) {
        self.eraseProfileData(profileID, finish);
    }));
}

void BrowserApplication::removeProfileData(const Uuid& profileID, Completion done) {
    if (!erasing_.insert(profileID).second) {
        done(std::make_exception_ptr(ProfileImport::Failure(waitForDataOperationText)));
        return;
    }
    eraseProfileData(profileID, [this, profileID, done, weak = weakHandle()](std::exception_ptr failure) {
        if (auto self = weak.lock(); self && *self) erasing_.erase(profileID);
        done(failure);
    });
}

void BrowserApplication::eraseProfileData(const Uuid& profileID, Completion done) {
    try {
        // Saved chats go with the rest of the profile's data, so a deletion interrupted before
        // they were removed still removes them.
        chatArchive().deleteChats(profileID);
        PasswordVault::deleteAll(environment_.keychain, profileID);
    } catch (...) {
        done(std::current_exception());
        return;
    }
    removeWebsiteData(
        profileID, whileAlive(weakHandle(), [profileID, done](BrowserApplication& self) {
            try {
                removeProfileFromSessionBackups(self.directory(), profileID);
                auto folder = self.directory() / "Extensions" / profileID.toString();
                std::error_code error;
                std::filesystem::remove_all(folder, error);
                if (error)
                    throw FileError("couldn’t delete “" + folder.string() + "”: " + error.message(),
                                    error.value());
            } catch (...) {
                done(std::current_exception());
                return;
            }
            self.removeStoreWithRetries(profileID, 0, [&self, profileID, done](std::exception_ptr failure) {
                if (failure) return done(failure);
                try {
                    auto pending = self.pendingProfileDeletions;
                    pending.erase(profileID);
                    self.writePendingProfileDeletions(pending);
                    self.pendingProfileDeletions = std::move(pending);
                } catch (...) {
                    return done(std::current_exception());
                }
                done(nullptr);
            });
        }));
}

void BrowserApplication::removeStoreWithRetries(const Uuid& profileID, int attempt, Completion done) {
    environment_.dataStores.removeStore(
        profileID, whileAlive(weakHandle(), [profileID, attempt, done](BrowserApplication& self,
                                                                       std::optional<std::string> failure) {
            if (!failure) return done(nullptr);
            if (attempt >= static_cast<int>(std::size(storeRemovalRetries)))
                return done(std::make_exception_ptr(std::runtime_error(*failure)));
            self.environment_.mainQueue.postAfter(
                storeRemovalRetries[attempt],
                whileAlive(self.weakHandle(), [profileID, attempt, done](BrowserApplication& self) {
                    self.removeStoreWithRetries(profileID, attempt + 1, done);
                }));
        }));
}

// ---- windows ----

void BrowserApplication::restoreTabs(BrowserWindowState& window) {
    window.restoreProfileTabs(window.selectedProfileID.get());
}

const std::vector<std::shared_ptr<BrowserWindowState>>& BrowserApplication::makeInitialWindows() {
    if (!windows->empty()) return windows.get();
    std::vector<SavedWindow> saved;
    if (preferences().effectiveRestoreSession()) saved = restoredWindows;
    for (const auto& window : saved) {
        didCreateWindow = true;
        auto state = std::make_shared<BrowserWindowState>(*this, window, std::nullopt);
        windows.modify([&](auto& all) { all.push_back(state); });
        if (ready.get()) restoreTabs(*state);
    }
    if (saved.empty()) openWindow(std::nullopt, std::nullopt, true);
    return windows.get();
}

std::shared_ptr<BrowserWindowState> BrowserApplication::openWindow(std::optional<Uuid> profileID,
                                                                   std::optional<SavedWindow> restoring,
                                                                   bool activate) {
    didCreateWindow = true;
    auto state = std::make_shared<BrowserWindowState>(*this, std::move(restoring), profileID);
    windows.modify([&](auto& all) { all.push_back(state); });
    if (activate && ready.get()) restoreTabs(*state);
    return state;
}

namespace {

const SavedTab* findSavedTab(const std::optional<std::vector<SavedTab>>& tabs, const Uuid& id) {
    if (!tabs) return nullptr;
    for (const auto& tab : *tabs)
        if (tab.id == id) return &tab;
    return nullptr;
}

const SavedTab* findGroupMember(const Profile& profile, const std::optional<Uuid>& groupID,
                                const Uuid& memberID) {
    if (!profile.pinnedGroups || !groupID) return nullptr;
    for (const auto& group : *profile.pinnedGroups)
        if (group.id == *groupID) return findSavedTab(group.savedTabs, memberID);
    return nullptr;
}

// Pins and pinned-group members take their look and address from the profile's records;
// a tab whose record is gone stops being a pin or a member.
void alignTab(BrowserTab& tab, const Profile& profile) {
    if (tab.pinnedShortcutID) {
        if (const SavedTab* shortcut = findSavedTab(profile.pinShortcuts, *tab.pinnedShortcutID)) {
            tab.pinnedTitle = shortcut->pinnedTitle;
            tab.pinnedIcon = shortcut->pinnedIcon;
            tab.pinPresentation = shortcut->pinPresentation;
            tab.pinnedAddress = shortcut->pinnedAddress ? shortcut->pinnedAddress : shortcut->address;
        } else {
            tab.pinned = false;
            tab.pinnedShortcutID.reset();
            tab.pinnedAddress.reset();
            tab.pinnedTitle = std::nullopt;
            tab.pinnedIcon = std::nullopt;
        }
    }
    if (tab.groupMemberID) {
        if (const SavedTab* member = findGroupMember(profile, tab.groupID, *tab.groupMemberID)) {
            tab.customTitle = member->customTitle;
            tab.customIcon = member->customIcon;
            tab.pinnedAddress = member->pinnedAddress ? member->pinnedAddress : member->address;
        } else {
            tab.groupID.reset();
            tab.groupMemberID.reset();
            if (!tab.pinned.get()) tab.pinnedAddress.reset();
        }
    }
}

}  // namespace

void BrowserApplication::reconcileWindowsWithProfiles() {
    auto open = windows.get();
    for (const auto& window : open) {
        window->sidebarEntryCache.reset();
        for (const auto& [profileID, runtime] : runtimes_) {
            const Profile* p = profile(profileID);
            if (!p || p->privateMode) continue;
            for (const auto& [tabID, tab] : runtime->tabs()) {
                if (tab->windowID != window->id) continue;
                alignTab(*tab, *p);
                auto workspace = window->workspaces.find(profileID);
                if (workspace == window->workspaces.end()) continue;
                for (auto& record : workspace->second.tabs)
                    if (record.id == tab->id) record = tab->savedTab();
            }
        }
        // A preview whose pin or group member is gone goes with it.
        auto dropPreviews = [this](std::map<Uuid, std::shared_ptr<BrowserTab>>& previews, auto holds) {
            for (auto it = previews.begin(); it != previews.end();) {
                const Profile* p = profile(it->second->profileID);
                if (p && holds(*p, it->first)) {
                    ++it;
                    continue;
                }
                auto preview = std::move(it->second);
                it = previews.erase(it);
                preview->dispose();
            }
        };
        dropPreviews(window->pinPreviews, [](const Profile& p, const Uuid& id) {
            return findSavedTab(p.pinShortcuts, id) != nullptr;
        });
        dropPreviews(window->groupPreviews, [](const Profile& p, const Uuid& id) {
            if (!p.pinnedGroups) return false;
            return std::any_of(p.pinnedGroups->begin(), p.pinnedGroups->end(),
                               [&](const TabGroup& g) { return findSavedTab(g.savedTabs, id) != nullptr; });
        });
        // The sidebar redraws its pins and previews when the window announces the change.
        window->updateWindowTitle();
        window->objectWillChange.emit();
    }
}

// ---- saving ----

std::optional<BrowserSnapshot> BrowserApplication::makeSnapshot() const {
    BrowserSnapshot snapshot;
    for (const auto& p : profiles.get())
        if (!p.privateMode) snapshot.profiles.push_back(p);
    if (snapshot.profiles.empty()) return std::nullopt;
    std::vector<SavedWindow> saved;
    if (didCreateWindow) {
        for (const auto& window : windows.get())
            if (auto form = window->savedWindow()) saved.push_back(std::move(*form));
    } else {
        saved = restoredWindows;
    }
    snapshot.version = BrowserSnapshot::currentVersion;
    snapshot.selectedProfile = saved.empty() ? snapshot.profiles.front().id : saved.front().selectedProfile;
    snapshot.preferences = preferences();
    snapshot.windows = std::move(saved);
    return snapshot;
}

void BrowserApplication::scheduleSave() {
    if (saveTask_) return;
    saveTask_ = environment_.mainQueue.postAfter(
        saveDelay, whileAlive(weakHandle(), [](BrowserApplication& self) { self.runDebouncedSave(); }));
}

void BrowserApplication::cancelPendingSave() {
    if (!saveTask_) return;
    environment_.mainQueue.cancel(*saveTask_);
    saveTask_.reset();
}

void BrowserApplication::runDebouncedSave() {
    saveTask_.reset();
    auto snapshot = makeSnapshot();
    if (!snapshot) return;
    cloudSync().noteLocalChanges(*snapshot);
    auto revision = sessionWriter->nextRevision();
    // Encoding and writing run off the main thread; only the outcome comes back.
    environment_.background.run([snapshot = std::move(*snapshot), revision, writer = sessionWriter,
                                 file = sessionFile(), queue = &environment_.mainQueue, weak = weakHandle()] {
        std::optional<std::string> failure;
        try {
            writer->write(encodeSnapshot(snapshot), file, revision);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        queue->post(whileAlive(weak, [writer, revision, failure](BrowserApplication& self) {
            // A newer save will write the file; only the newest failure is worth reporting.
            if (failure && writer->currentRevision() == revision) self.reportSaveFailure(*failure);
            self.downloads().save();
        }));
    });
}

bool BrowserApplication::writeSnapshot(const BrowserSnapshot& snapshot) {
    auto revision = sessionWriter->nextRevision();
    return sessionWriter->write(encodeSnapshot(snapshot), sessionFile(), revision);
}

void BrowserApplication::saveSessionNow() {
    cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (!snapshot) throw nothingToWrite();
    if (windows->empty()) snapshot->windows = restoredWindows;
    auto revision = sessionWriter->nextRevision();
    cloudSync().noteLocalChanges(*snapshot);
    sessionWriter->write(encodeSnapshot(*snapshot), sessionFile(), revision);
}

void BrowserApplication::writeSessionWithoutSync() {
    cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (!snapshot) throw nothingToWrite();
    writeSnapshot(*snapshot);
}

void BrowserApplication::saveSessionThenSync() {
    cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (!snapshot) throw nothingToWrite();
    auto bytes = encodeSnapshot(*snapshot);
    auto revision = sessionWriter->nextRevision();
    sessionWriter->write(bytes, sessionFile(), revision);
    cloudSync().noteLocalChanges(*snapshot);
}

void BrowserApplication::saveAllNow() {
    if (resourceMonitor_ && resourceMonitor_->hasApplication()) {
        try {
            writeFileAtomically(directory_ / "browsing-time.json",
                                writeJson(toJson(resourceMonitor_->records.get())), 0600);
        } catch (const std::exception&) {
            // Browsing time is a convenience; a failure to keep it does not stop the save.
        }
    }
    cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (!snapshot) return;
    cloudSync().noteLocalChanges(*snapshot);
    auto revision = sessionWriter->nextRevision();
    try {
        sessionWriter->write(encodeSnapshot(*snapshot), sessionFile(), revision);
    } catch (const std::exception& e) {
        reportSaveFailure(e.what());
    }
    downloads_->save();
}

void BrowserApplication::reportSaveFailure(const std::string& description) {
    std::string text = "The session couldn’t be saved: " + description;
    error = text;
    BrowserWindowState* target = coordinator ? coordinator->focused() : nullptr;
    if (!target && !windows->empty()) target = windows->front().get();
    if (target) target->error = text;
}

// ---- idle tab sleeping ----

void BrowserApplication::startTabSleeping() {
    if (sleepingTask_) environment_.mainQueue.cancel(*sleepingTask_);
    sleepingTask_ = environment_.mainQueue.postAfter(
        sleepPassPeriod, whileAlive(weakHandle(), [](BrowserApplication& self) {
            self.sleepingTask_.reset();
            self.runSleepPass(whileAlive(self.weakHandle(), [](BrowserApplication& self) {
                if (!self.sleepingTask_) self.startTabSleeping();
            }));
        }));
}

std::chrono::seconds BrowserApplication::sleepIdleInterval() {
    return tabSleepInterval(preferences().tabSleepMinutes, makeResourceMonitor().saverEnabled.get());
}

void BrowserApplication::runSleepPass(std::function<void()> done) {
    if (preferences().sleepIdleTabs != true && !makeResourceMonitor().saverEnabled.get()) return done();

    auto interval = sleepIdleInterval();
    std::vector<BrowserTab*> candidates;
    for (const auto& [profileID, runtime] : runtimes_)
        for (const auto& [tabID, tab] : runtime->tabs())
            if (tab->canUnload(interval, true)) candidates.push_back(tab.get());
    if (candidates.empty()) {
        sleepProbeAfter.reset();
        return done();
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const BrowserTab* a, const BrowserTab* b) {
        return a->lastActivated < b->lastActivated;
    });
    // Each pass goes on after the tab probed last, so tabs that refuse are not asked first again.
    std::size_t start = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (sleepProbeAfter == candidates[i]->id) start = (i + 1) % candidates.size();
    std::vector<std::weak_ptr<BrowserTab>> handles;
    for (auto* tab : candidates) handles.push_back(tab->weakHandle());
    probeSleepCandidates(std::move(handles), start, 0, std::move(done));
}

void BrowserApplication::probeSleepCandidates(std::vector<std::weak_ptr<BrowserTab>> candidates,
                                              std::size_t start, std::size_t probed,
                                              std::function<void()> done) {
    if (probed >= std::min(sleepProbesPerPass, candidates.size())) return done();
    auto tab = candidates[(start + probed) % candidates.size()].lock();
    if (!tab) return probeSleepCandidates(std::move(candidates), start, probed + 1, std::move(done));
    sleepProbeAfter = tab->id;
    tab->unloadIfEligible(sleepIdleInterval(), true,
                          whileAlive(weakHandle(), [candidates = std::move(candidates), start, probed, done](
                                                       BrowserApplication& self, bool slept) mutable {
                              if (slept) return done();
                              self.probeSleepCandidates(std::move(candidates), start, probed + 1,
                                                        std::move(done));
                          }));
}

// ---- AI switches ----

void BrowserApplication::setAIFeaturesEnabled(bool on) {
    auto changed = preferences();
    changed.aiFeaturesEnabled = on;
    setPreferences(changed);
    if (!on) {
        const auto& search = preferences().alternateSearch;
        if (search && isAIAlternateSearch(search->provider)) {
            auto off = preferences();
            off.alternateSearch->enabled = false;
            setPreferences(off);
        }
        // Side chats and AI answers of the tabs are closed and cleared once tabs hold them.
    }
    scheduleSave();
}

void BrowserApplication::setRequireSideChatPassword(bool required) {
    auto changed = preferences();
    changed.requireSideChatPassword = required;
    setPreferences(changed);
    sideChatAccess().lock();
    scheduleSave();
}

void BrowserApplication::sideChatDidLock() {
    if (!preferences().effectiveRequireSideChatPassword()) return;
    // Running side chats of the tabs stop here once tabs hold them.
}

}  // namespace mirl
