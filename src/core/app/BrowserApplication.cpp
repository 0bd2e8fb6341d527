/*
 * Ties the browser's services, profiles and windows into one application object and decides when
 * each of them starts, saves and lets go. Construction builds the services, connects their signals
 * and reads the session, at once or on a worker; startUp then runs from the main queue, waits for
 * the terms where asked, finishes journaled profile deletions, restores tabs and starts the
 * remaining services. Saves pass through saver_, which calls back for a snapshot of the profiles,
 * preferences and windows, while syncChanges_ gathers what sync must look at. State is touched on
 * the main queue, and callbacks that may outlive the application are wrapped by lifetime_.
 */
#include "core/app/BrowserApplication.h"
#include "core/ai/tab/TabChat.h"

#include <algorithm>
#include <utility>

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/OnDeviceAnswers.h"
#include "core/ai/SideChatAccess.h"
#include "core/base/AtomicFile.h"
#include "core/base/Clock.h"
#include "core/base/Desktop.h"
#include "core/base/ExceptionText.h"
#include "core/base/Json.h"
#include "core/app/ApplicationChats.h"
#include "core/app/ApplicationDownloads.h"
#include "core/app/ApplicationSync.h"
#include "core/app/ExtensionTabCalls.h"
#include "core/app/VardelWorkspace.h"
#include "core/base/Edition.h"
#include "core/downloads/DownloadManager.h"
#include "core/extensions/ExtensionHistory.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/extensions/api/ExtensionBookmarks.h"
#include "core/monitor/BrowsingTime.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/omnibar/WonderbarChoices.h"
#include "core/onboarding/LegalAcceptance.h"
#include "core/passwords/PasswordVault.h"
#include "core/privacy/ContentBlocker.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/profiles/ProfileRuntimes.h"
#include "core/network/TopLevelDomains.h"
#include "core/session/SessionLoad.h"
#include "core/session/HistoryFiles.h"
#include "core/session/SessionSaver.h"
#include "core/session/SessionWriter.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sites/FaviconService.h"
#include "core/sites/PopularSites.h"
#include "core/start/StartTimerService.h"
#include "core/sync/ICloudSync.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/IdleTabSleeping.h"
#include "core/weather/LocationSource.h"
#include "core/weather/WeatherLocationMonitor.h"
#include "core/weather/WeatherProviders.h"
#include "core/weather/WeatherService.h"
#include "core/web/PointerLockPolicy.h"
#include "core/tabs/WebNotifications.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowCoordinator.h"
#include "core/monitor/ActivityPolicies.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowReconciliation.h"

namespace mirl {

namespace {

// Shared by the two ways a start-up cleanup can fail, the save before it and the removal itself,
// so both read alike to the user.
const char* const cleanupPendingText = "Profile data cleanup is pending: ";

// The platform's text for a save that has nothing to write.
FileError nothingToWrite() { return FileError("The file couldn’t be saved.", 0); }

}  // namespace

// Gives no path when the platform names no cache folder, so the caller has to cope without a cache
// file. An empty edition uses the plain folder name, and an edition "x" appends ".x" to it.
std::optional<std::filesystem::path> weatherCacheURL(const AppPaths& paths) {
    if (paths.cacheHome().empty()) return std::nullopt;
    // Each edition keeps its own, so the demonstration's weather never shows in the other.
    const std::string folder = paths.edition().empty() ? "app.quorvel.mirl" : "app.quorvel.mirl." + paths.edition();
    return paths.cacheHome() / folder / "weather-v1.json";
}

namespace {

// The queue, the worker, the rule store and the defaults are handed over as pointers, so they must
// outlive the blocker made here. The constructor calls this only when its options bring no blocker
// of their own. Without a configuration folder the saved list file stays unset.
std::unique_ptr<ContentBlocker> makeContentBlocker(const BrowserEnvironment& environment, ContentRuleStore* store) {
    ContentBlocker::Services services;
    services.mainQueue = &environment.mainQueue;
    services.background = &environment.background;
    services.store = store;
    services.defaults = &environment.defaults;
    // Beside defaults.json, so the large list stays out of it.
    if (!environment.paths.configHome().empty())
        services.savedListFile =
            environment.paths.configHome() / environment.paths.programFolder() / ContentBlocker::savedListFileName;
    return std::make_unique<ContentBlocker>(std::move(services));
}

}  // namespace

// These members are defaulted here rather than in the header because destroying or moving the
// owning pointers among the options needs their types complete, which the includes above provide.
BrowserApplication::Options::Options() = default;
BrowserApplication::Options::~Options() = default;
BrowserApplication::Options::Options(Options&&) noexcept = default;
BrowserApplication::Options& BrowserApplication::Options::operator=(Options&&) noexcept = default;

BrowserApplication::BrowserApplication(BrowserEnvironment environment)
    : BrowserApplication(std::move(environment), Options{}) {}

// The parameter is moved into environment_ first, so the later initialisers must read environment_
// and not environment. Members are initialised in the order the class declares them: environment_
// and directory_ have to be declared ahead of the services built from them. What the options bring
// is moved in, and a default is made for some of what they leave out.
BrowserApplication::BrowserApplication(BrowserEnvironment environment, Options options)
    : environment_(std::move(environment)),
      directory_(options.directory ? *options.directory
                                   : environment_.paths.dataHome() / environment_.paths.programFolder()),
      afterFirstFrame_(std::move(options.afterFirstFrame)),
      terms_(options.terms),
      powerSource_(options.powerSource),
      blocker_(options.blocker ? std::move(options.blocker)
                               : makeContentBlocker(environment_, options.contentRuleStore)),
      downloads_(std::make_unique<DownloadManager>(environment_.mainQueue, environment_.clock,
                                                   environment_.background)),
      downloadHost_(std::make_unique<ApplicationDownloads>(*this)),
      weather_(std::make_unique<WeatherService>(
          weatherCacheURL(environment_.paths), environment_.clock,
          options.weatherProviders
              ? std::move(*options.weatherProviders)
              : openMeteoProviders(environment_.mainQueue, environment_.defaults, environment_.clock),
          environment_.background)),
      chatArchive_(std::move(options.chatArchive)),
      chatGPTAccount_(std::move(options.chatGPTAccount)),
      claudeAccount_(std::move(options.claudeAccount)),
      favicons_(options.favicons
                    ? std::move(options.favicons)
                    : std::make_unique<FaviconService>(directory_ / "Favicons", environment_.mainQueue,
                                                       environment_.background, environment_.clock)),
      sites_(std::make_unique<PopularSites>(environment_.topLevelDomains, environment_.clock,
                                            environment_.mainQueue, environment_.background)),
      tabPreviews_(std::make_unique<TabPreviewCache>()),
      passwords_(std::make_unique<PasswordVault>(environment_.logins, environment_.background,
                                                 environment_.mainQueue)),
      wonderbarChoices_(std::make_unique<WonderbarChoices>(directory_ / WonderbarChoices::fileName,
                                                           environment_.mainQueue, environment_.background,
                                                           environment_.clock)),
      runtimes_(std::make_unique<ProfileRuntimes>(environment_.dataStores, environment_.mainQueue,
                                                  [this](const Uuid& id) { return profile(id); })) {
    if (options.extensionRuntime)
        attachExtensions(std::move(options.extensionRuntime), options.trash, std::move(options.confirmExtensionInstall));
    // The steps read profiles, windows and runtimes when they are called, not now, so a deletion
    // started much later still sees the current state. They capture this directly, which works
    // because deletion_ belongs to the application.
    deletion_ = std::make_unique<ProfileDeletion>(
        directory_, environment_.mainQueue, environment_.dataStores,
        ProfileDeletion::Steps{
            .profiles = [this]() -> const std::vector<Profile>& { return profiles.get(); },
            .busyProfileIDs = [this]() -> const std::set<Uuid>& { return busyProfileIDs.get(); },
            .detachWindows =
                [this](const Uuid& id) {
                    runtimes_->stopExtensions(id);
                    for (const auto& window : windows.get()) window->forgetProfile(id);
                    // Closed windows are held by the coordinator and not in windows, so the loop
                    // above doesn't reach them. Before a coordinator is set the step is skipped.
                    if (coordinator) coordinator->forgetClosedWindows(id);
                },
            .owners = [this] { return profileDataOwners(); },
            .dropProfile =
                [this](const Uuid& id) {
                    // The runtime goes while the profile's record still exists, because
                    // ProfileRuntimes looks records up through profile().
                    runtimes_->remove(id);
                    // The extension engine keeps the profile's website data store open, which
                    // would keep its folders from being removed.
                    extensionRuntimes_.erase(id);
                    profiles.modify(
                        [&](auto& all) { std::erase_if(all, [&](const Profile& p) { return p.id == id; }); });
                    // Until a window has been made, makeSnapshot writes restoredWindows back as
                    // they are. Without this step the next save would name the deleted profile
                    // again.
                    removeProfileFromSavedWindows(restoredWindows, id);
                },
            .saveSessionNow = [this] { saveSessionNow(); },
        });
    // The saver asks for its snapshot at the moment it writes, so several changes before one
    // scheduled save end up in a single write. Sync is given the snapshot together with the
    // changes gathered since it was last told, and taking them empties the record.
    saver_ = std::make_unique<SessionSaver>(
        sessionFile(), environment_.mainQueue, environment_.background,
        SessionSaver::Hooks{
            .snapshot = [this] { return makeSnapshot(); },
            .noteLocalChanges =
                [this](const BrowserSnapshot& snapshot) { cloudSync().noteLocalChanges(snapshot, takeSyncChanges()); },
            .reportFailure = [this](const std::string& failure) { reportSaveFailure(failure); },
            .didSave = [this] { downloads().save(); },
        });
    sleeping_ = std::make_unique<IdleTabSleeping>(
        environment_.mainQueue,
        [this] {
            // Plain pointers gathered afresh for each call: they hold good only as long as the
            // runtimes keep the tabs, so a pass must not store them across a wait.
            std::vector<BrowserTab*> live;
            for (const auto& [profileID, runtime] : runtimes())
                for (const auto& [tabID, tab] : runtime->tabs()) live.push_back(tab.get());
            return live;
        },
        [this] {
            // Idle tabs sleep when the user asked for it or while the power saver is on. An unset
            // preference counts as off. Asking for the policy makes the resource monitor if there
            // is none yet.
            bool saver = makeResourceMonitor().saverEnabled.get();
            return IdleTabSleeping::Policy{preferences().sleepIdleTabs == true || saver,
                                           tabSleepInterval(preferences().tabSleepMinutes, saver)};
        });

    // The demonstration edition shows its fixed weather whatever is asked.
    if (isVardelBuild()) weather_->fixture = loadVardelWeatherFixture;

    // Sync hears from the stores what changed, so a save looks at those documents only.
    observers_.push_back(profiles.changed().connect([this] {
        // updateProfile names the profile it is changing, so sync looks at that one alone. A
        // change that comes from elsewhere, such as moving, erasing or loading profiles, has no
        // such name and marks them all.
        if (profileInUpdate_)
            syncChanges_.profiles.insert(*profileInUpdate_);
        else
            syncChanges_.allProfiles = true;
    }));
    observers_.push_back(preferences_.changed().connect([this] { syncChanges_.preferences = true; }));

    // The services' own change signals are passed on as the application's, so a view that listens
    // to the application needs no connection to each of them.
    auto forward = [this] { objectWillChange.emit(); };
    observers_.push_back(blocker_->objectWillChange.connect(forward));
    // Lists compiled after the application became ready reach the pages already open.
    observers_.push_back(blocker_->listsPublished.connect([this] {
        // A copy of the list: it keeps the windows alive and the loop valid if a reload leads to a
        // window being opened or closed.
        auto open = windows.get();
        for (const auto& window : open) window->reloadContentRules();
    }));
    observers_.push_back(downloads_->objectWillChange.connect(forward));
    observers_.push_back(weather_->objectWillChange.connect(forward));
    observers_.push_back(sites_->objectWillChange.connect(forward));
    observers_.push_back(tabPreviews_->objectWillChange.connect(forward));

    downloads_->host = downloadHost_.get();
    downloads_->fileProblem = [this](const std::string& text) { fileProblem.emit(text); };
    // Without a known data folder the trash location is left at whatever the manager starts with,
    // rather than being built from an empty path.
    if (!environment_.paths.dataHome().empty()) downloads_->homeTrash = environment_.paths.dataHome() / "Trash";
    // Read at once: the quit checks ask for the download records even while the session is read.
    downloads_->setup(directory_);
    // Tells readSession whether the folder is the usual one or was chosen by the caller. The
    // options' directory was copied above and not moved, so asking here still gives the right
    // answer.
    bool defaultDirectory = !options.directory.has_value();
    // With the terms accepted already, the blocker looks its lists up while the session is read
    // and the first window is built: the first page's load then waits for nothing of it.
    if (options.waitsForTerms && (!terms_ || terms_->isAccepted.get())) startBlocker(nullptr);
    // Either way startUp is only posted, so it runs after the constructor has returned. The
    // difference is whether the profiles are already there at that moment: on the background path
    // callers have to go through whenSessionLoaded.
    if (options.readsSessionInBackground) {
        readSessionInBackground(defaultDirectory, options.waitsForTerms);
    } else {
        loadSession(defaultDirectory);
        sessionDidLoad(options.waitsForTerms);
    }
}

BrowserApplication::~BrowserApplication() {
    // The slots capture this directly. They are cut before the members are destroyed, so a signal
    // sent during that teardown can't reach a half-destroyed application.
    for (auto& observer : observers_) observer.disconnect();
}

// The same three steps as on the background path, on the calling thread. An exception from reading
// isn't turned into an empty session here: it leaves through the constructor.
void BrowserApplication::loadSession(bool defaultDirectory) {
    LoadedSession session = readSession(directory_, defaultDirectory);
    repairSession(session);
    applySession(std::move(session));
}

// The worker gets its own copy of the folder path and a pointer to the queue, and doesn't touch
// the application. The guarded callback runs on the main queue and does nothing if the application
// has gone by then.
void BrowserApplication::readSessionInBackground(bool defaultDirectory, bool waitsForTerms) {
    // A session of years of history takes seconds to read: the main loop answers meanwhile.
    environment_.background.run(
        [directory = directory_, defaultDirectory, queue = &environment_.mainQueue,
         done = lifetime_.guard(
             [waitsForTerms](BrowserApplication& self, std::shared_ptr<LoadedSession> session) {
                 // Applying comes first: sessionDidLoad lifts the bar on snapshots, and a snapshot
                 // taken before the profiles are in place would describe an empty session.
                 self.applySession(std::move(*session));
                 self.sessionDidLoad(waitsForTerms);
             })]() mutable {
            // Held by a shared pointer so a session with a long history travels to the main queue
            // without being copied.
            auto session = std::make_shared<LoadedSession>();
            try {
                *session = readSession(directory, defaultDirectory);
                // Repairing happens on the worker too, which leaves only the handing over of
                // finished values to the main loop.
                repairSession(*session);
            } catch (const std::exception& e) {
                // What is on disk wasn't understood, so nothing of this run may replace it.
                *session = LoadedSession{};
                // The blank session goes through the same repair as one from disk, so applySession
                // receives both in the same form.
                repairSession(*session);
                // One text serves two purposes: applySession shows it as the error and also passes
                // it to the writer as the reason for refusing writes.
                session->error = session->writesRefused =
                    "The saved session couldn’t be read, so it was left unchanged and this session won’t be "
                    "saved: " +
                    std::string(e.what());
            }
            queue->post([done = std::move(done), session]() mutable { done(std::move(session)); });
        });
}

// Fills the members from a session that has been read and repaired. It must run before
// sessionLoaded_ is set, since the values assigned here are what a snapshot is made of.
void BrowserApplication::applySession(LoadedSession session) {
    deletion_->pending = std::move(session.pendingProfileDeletions);
    restoredWindows = std::move(session.restoredWindows);
    onboardingVisible = session.onboardingVisible;
    // This assignment happens outside updateProfile, so what sync hears of it is that all profiles
    // changed.
    profiles = std::move(session.profiles);
    // Goes through setPreferences, not a plain assignment, so the loaded values are compared with
    // the starting ones and settings that differ take effect.
    setPreferences(std::move(session.preferences));
    if (session.error) error = session.error;
    // No snapshot can be made yet because sessionLoaded_ is still false, so the refusal is in
    // place before the first save could reach the disk.
    if (session.writesRefused) sessionWriter().refuseWrites(*session.writesRefused);
    // The profiles were moved out of the session above, so the adopted history files are matched
    // with the application's own list, which must already be filled.
    saver_->historyFiles().adopt(profiles.get(), session.historyFiles);
}

// Runs once the profiles and preferences are in place: the retention used here and the timers' set
// of regular profiles are both read from them.
void BrowserApplication::sessionDidLoad(bool waitsForTerms) {
    downloads_->pruneExpiredTransfers(preferences().effectiveDownloadCacheDays(), environment_.clock.now());
    // The manager may ask after the application is gone.
    downloads_->cacheRetentionDays = [weak = lifetime_.weak()]() -> std::int64_t {
        auto* self = Lifetime<BrowserApplication>::get(weak);
        // The fallback of 7 days is used only when the application no longer exists and its
        // preferences can't be asked.
        return self ? self->preferences().effectiveDownloadCacheDays() : 7;
    };
    downloads_->startTimers();
    // Called for its effect of making the service now. Made before the session was applied, it
    // would have been given no regular profiles.
    startTimers();

    // Set before the waiters run, so a waiter that calls whenSessionLoaded again is answered at
    // once and one that saves gets a snapshot.
    sessionLoaded_ = true;
    // The list is moved out first, so the loop walks a list that no waiter can change.
    auto waiters = std::move(loadWaiters_);
    loadWaiters_.clear();
    for (auto& next : waiters) next();

    // Runs once the code that made the application (the window coordinator) has finished.
    environment_.mainQueue.post(
        lifetime_.guard([waitsForTerms](BrowserApplication& self) { self.startUp(waitsForTerms); }));
}

// Runs next inside this call when the session is loaded, otherwise later from sessionDidLoad.
// Waiters run before startUp, so ready may still be false and tabs not yet restored when next is
// called.
void BrowserApplication::whenSessionLoaded(std::function<void()> next) {
    if (sessionLoaded_)
        next();
    else
        loadWaiters_.push_back(std::move(next));
}

// ---- start-up ----

void BrowserApplication::startUp(bool waitsForTerms) {
    // Side files set aside while loading are told the same way, once whoever shows them listens.
    for (const auto* problem :
         {&downloads_->loadProblem(), &startTimers().loadProblem(), &wonderbarChoices_->loadError()})
        if (*problem) fileProblem.emit(**problem);
    // The last stage of start-up. Windows made before this point have no tabs restored yet and get
    // them here.
    auto becomeReady = lifetime_.guard([waitsForTerms](BrowserApplication& self) {
        // Set before the loop, so a window opened while tabs are being restored has its own
        // restored by openWindow instead of being missed by the copied list.
        self.ready = true;
        // Copied: restoring a window's tabs may open or close windows.
        auto open = self.windows.get();
        for (const auto& window : open) self.restoreTabs(*window);
        // waitsForTerms also decides whether services and blocker run at all from here: an
        // application made without it restores its windows but starts neither.
        if (waitsForTerms) self.startServices();
    });
    // When the terms are refused nothing more happens: ready stays false, no tab is restored and
    // no service is started.
    auto afterTerms = lifetime_.guard([waitsForTerms, becomeReady](BrowserApplication& self, bool accepted) {
        if (!accepted) return;
        // Journaled deletions come first, so no tab is opened while a deleted profile's data is
        // still being removed. Their failures don't hold start-up back.
        self.finishPendingDeletions([&self, waitsForTerms, becomeReady]() mutable {
            // The windows don't wait for the blocker: a page that it filters waits for its lists
            // (a first start compiles them, which takes seconds).
            if (waitsForTerms) self.startBlocker(nullptr);
            becomeReady();
        });
    });
    // An application without a terms object goes straight on, as if the terms had been accepted.
    if (waitsForTerms && terms_)
        terms_->waitUntilAccepted(afterTerms);
    else
        afterTerms(true);
}

// May be called more than once, and only the first call starts the blocker. With the terms already
// accepted the constructor starts it, and the later call from startUp returns at blockerStarted_.
// A given next runs at once if the lists are ready and otherwise waits for them; null means the
// caller doesn't want to wait.
void BrowserApplication::startBlocker(std::function<void()> next) {
    if (next) {
        if (blockerReady_) return next();
        blockerWaiters_.push_back(std::move(next));
    }
    if (blockerStarted_) return;
    // Set before start is called, so a callback that leads back here can't start the blocker a
    // second time.
    blockerStarted_ = true;
    // Asked only when a list is missing, once every lookup has answered.
    ContentBlocker::CompileGate mayCompile =
        lifetime_.guard([](BrowserApplication& self, std::function<void()> compile) {
            // The lookup is over even though a list is missing. Those who wait only for the lookup
            // go on now, without waiting for a compilation that takes far longer.
            self.blockerDidLookUp();
            // Where the options gave such a hook, compiling is handed to it and is held back until
            // it calls; otherwise it begins at once.
            if (self.afterFirstFrame_)
                self.afterFirstFrame_(std::move(compile));
            else
                compile();
        });
    auto ready = lifetime_.guard([](BrowserApplication& self) {
        // Set before the waiters run, so a waiter that asks contentRulesPending or waits again
        // finds the lists ready.
        self.blockerReady_ = true;
        // When no list is missing the compile gate isn't asked, so this is where those waiting for
        // the lookup are released.
        self.blockerDidLookUp();
        auto waiters = std::move(self.blockerWaiters_);
        self.blockerWaiters_.clear();
        for (auto& waiter : waiters) waiter();
    });
    blocker_->start(std::move(ready), std::move(mayCompile));
}

// Can run twice in one start, from the compile gate and again when the lists are ready. The second
// run finds an empty list and releases nobody twice.
void BrowserApplication::blockerDidLookUp() {
    blockerLookedUp_ = true;
    auto waiters = std::move(lookUpWaiters_);
    lookUpWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

// Waits for the saved lists to be looked up, not compiled. Before the blocker has been started
// next runs at once, since nothing says that it will start.
void BrowserApplication::whenContentRulesLookedUp(std::function<void()> next) {
    if (!blockerStarted_ || blockerLookedUp_) return next();
    lookUpWaiters_.push_back(std::move(next));
}

// False before the blocker starts as well as after it is ready, so false alone doesn't mean that
// the lists are in place.
bool BrowserApplication::contentRulesPending() const { return blockerStarted_ && !blockerReady_; }

// Unlike startBlocker this doesn't start anything: with no blocker running, next is simply called.
void BrowserApplication::whenContentRulesReady(std::function<void()> next) {
    if (!contentRulesPending()) return next();
    blockerWaiters_.push_back(std::move(next));
}

// Carries on with deletions that an earlier run journaled but didn't complete. Start-up must not
// hang on them, so next is called on success, on a failed save and on a failed removal alike;
// failures are only shown through error.
void BrowserApplication::finishPendingDeletions(std::function<void()> next) {
    if (pendingProfileDeletions().empty()) return next();
    try {
        // The session must stop naming the profiles before their data goes.
        saveSessionNow();
    } catch (...) {
        // Nothing has been removed at this point, so the journaled ids stay as they are and can be
        // tried again at the next launch.
        error = cleanupPendingText + exceptionText(std::current_exception());
        return next();
    }
    // The ids are copied into a list because the pending set belongs to deletion_ and can change
    // while the removals run.
    const auto& pending = pendingProfileDeletions();
    finishPendingDeletion({pending.begin(), pending.end()}, 0, std::move(next));
}

// Removes one profile at a time, each step started by the completion of the one before. With two
// ids, index 0 removes the first, its completion calls again with 1 for the second, and index 2
// equals the size, so next runs.
void BrowserApplication::finishPendingDeletion(std::vector<Uuid> ids, std::size_t index,
                                               std::function<void()> next) {
    if (index == ids.size()) return next();
    // Copied out because the list itself is moved into the completion in the same call.
    Uuid id = ids[index];
    removeProfileData(id, lifetime_.guard([ids = std::move(ids), index, next](BrowserApplication& self,
                                                                             std::exception_ptr failure) {
        if (failure) {
            // The failed id and the rest stay journaled for the next launch.
            self.error = cleanupPendingText + exceptionText(failure);
            return next();
        }
        self.finishPendingDeletion(ids, index + 1, next);
    }));
}

// Started after the tabs are restored. With sync on, the work in afterSync waits for sync's start
// to report back; with sync off it runs right away.
void BrowserApplication::startServices() {
    auto& monitor = makeResourceMonitor();
    observers_.push_back(monitor.objectWillChange.connect([this] { objectWillChange.emit(); }));

    // The preferences are read when this runs and not when it is made, so values that changed in
    // the meantime are the ones used. The chain goes on from there: weather is asked for only once
    // the refresh of the sites has answered.
    auto afterSync = lifetime_.guard([](BrowserApplication& self) {
        self.startTabSleeping();
        self.environment_.topLevelDomains.refresh(self.directory(), self.environment_.mainQueue,
                                                  self.environment_.clock);
        self.sites().refresh(self.directory(), self.preferences().effectiveRemoteSites(),
                             self.lifetime_.guard([](BrowserApplication& self) {
                                 // No city and no location: there is nothing to show yet.
                                 const auto& p = self.preferences();
                                 // The current location outranks a chosen city, the same order as
                                 // in refreshWeather.
                                 if (p.effectiveWeatherUsesCurrentLocation()) {
                                     self.weatherLocation().startUp();
                                 } else if (!p.weatherCity.empty()) {
                                     self.weather().refresh(p.weatherCity, p.fahrenheit,
                                                            p.effectiveWeatherProvider(), nullptr);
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
    // Made on first use, and often that is when a page is made or a sleep policy is asked for. The
    // member is set before the callbacks are connected and the first pass runs, because they reach
    // the monitor through it.
    if (!resourceMonitor_) {
        resourceMonitor_ = std::make_unique<ResourceMonitor>(
            directory_ / "browsing-time.json", [this]() -> const BrowserPreferences& { return preferences(); },
            powerSource_);
        if (const auto& problem = resourceMonitor_->loadProblem()) fileProblem.emit(*problem);
        // The monitor decides when a pass is due and the application carries it out, since the
        // windows and tabs are known here.
        resourceMonitor_->activityPolicies = [this] { applyActivityPolicies(); };
        // The power state is read again as the focus moves and as windows are minimized or
        // closed, whichever window it is; the pass that ends the reading then sees what is on
        // screen.
        auto refresh = [this] { resourceMonitor_->refreshSoon(); };
        auto& desktop = environment_.desktop;
        observers_.push_back(desktop.applicationDidBecomeActive.connect(refresh));
        observers_.push_back(desktop.applicationDidResignActive.connect(refresh));
        observers_.push_back(
            desktop.windowDidBecomeKey.connect([refresh](const void*, Desktop::WindowKind) { refresh(); }));
        // These three signals carry only the window, unlike windowDidBecomeKey, so they can share
        // one loop and one kind of slot.
        for (auto* signal :
             {&desktop.windowDidResignKey, &desktop.windowDidMiniaturize, &desktop.windowWillClose})
            observers_.push_back(signal->connect([refresh](const void*) { refresh(); }));
        resourceMonitor_->startTicking(
            environment_.mainQueue, environment_.clock, [this] { return browsingTimeTabs(); },
            [this] {
                // No write is made while the records may not be written. Otherwise it goes to the
                // saver, which runs it beside its own writes.
                if (auto write = browsingTimeWrite()) saver_->writeAlongside(std::move(write));
            });
        // The first pass: pages made before the monitor get their settings now.
        resourceMonitor_->applyActivityPolicies();
    }
    return *resourceMonitor_;
}

// The first page brings the monitor into being. Later pages get their settings through another
// pass, started here.
void BrowserApplication::webViewMade() { makeResourceMonitor().applyActivityPolicies(); }

void BrowserApplication::pagesOnScreenChanged() {
    // Only a monitor that exists already follows: the pass makes none.
    if (resourceMonitor_) resourceMonitor_->applyActivityPolicies();
}

// Works in two stages: the windows are first described as plain entries, from which the foreground
// tabs and the key window are worked out, and then each existing page gets the settings that
// follow. A tab's settings depend on the other windows too, so the entries must be complete before
// the second stage.
void BrowserApplication::applyActivityPolicies() {
    if (!resourceMonitor_) return;
    std::vector<ActivityWindow> shown;
    for (const auto& window : windows.get()) {
        ActivityWindow entry;
        entry.id = window->id;
        NativeWindow* native = window->nativeWindow();
        // A window without a native window counts as neither shown nor key, and a minimized one
        // isn't shown even if the platform still calls it visible.
        entry.shown = native && native->isVisible() && !native->isMiniaturized();
        entry.isKey = native && native->isKeyWindow();
        if (auto selected = window->selectedTab()) entry.selectedTabID = selected->id;
        entry.split = window->split.browserSplit.get();
        for (const auto& tab : window->tabs())
            entry.tabs.push_back({tab->id, tab->isDisposed.get(), tab->page.get() == BrowserPage::web});
        shown.push_back(std::move(entry));
    }
    auto foreground = foregroundTabs(shown);
    ActivityInputs inputs;
    inputs.saverEnabled = resourceMonitor_->saverEnabled.get();
    inputs.gameMode = preferences().effectiveGameMode();
    inputs.systemLowPower = resourceMonitor_->systemLowPower.get();
    // Whether the application is active goes in as well: a window can stay the key one of its
    // application while another program is in front.
    inputs.keyWindow = activityKeyWindow(shown, environment_.desktop.applicationActive);
    // The desktop has no process activity to hold; the flag only says game mode is in effect.
    resourceMonitor_->gameActivityHeld = holdsGameActivity(shown, foreground, inputs);
    for (const auto& [profileID, runtime] : runtimes())
        for (const auto& [tabID, tab] : runtime->tabs()) {
            const auto& page = tab->existingWebView();
            // A tab whose page hasn't been made has nothing to apply settings to and must not get
            // a page just for this pass. webViewMade runs another pass when one is made.
            if (!page) continue;
            applyPageActivity(*page, pageActivity(foreground.count(tab->id) > 0, tab->windowID, inputs));
        }
}

// Takes one reading of the tabs in all runtimes, background tabs included. It reports facts such
// as in front, disposed, private or playing media, and leaves it to the monitor to decide what
// counts as browsing time.
std::vector<BrowsingTimeTab> BrowserApplication::browsingTimeTabs() const {
    BrowserWindowState* focusedWindow = coordinator ? coordinator->focused() : nullptr;
    // No tab is in front while the application is inactive or there is no focused window, so time
    // spent in other programs isn't put down to a page.
    auto front = focusedWindow && environment_.desktop.applicationActive ? focusedWindow->selectedTab() : nullptr;
    std::vector<BrowsingTimeTab> out;
    for (const auto& [profileID, runtime] : runtimes())
        for (const auto& [tabID, tab] : runtime->tabs()) {
            BrowsingTimeTab entry;
            entry.profileID = tab->profileID;
            entry.url = tab->url.get();
            entry.showsWebPage = tab->page.get() == BrowserPage::web;
            entry.disposed = tab->isDisposed.get();
            const Profile* owner = profile(tab->profileID);
            // Kept apart from privateProfile, which is also false when the profile is missing.
            // Without this flag a tab of a removed profile would look like one of a regular
            // profile.
            entry.profileFound = owner != nullptr;
            entry.privateProfile = owner && owner->privateMode;
            entry.inFront = front && front->id == tab->id;
            entry.media = tab->mediaSources.media.get();
            out.push_back(std::move(entry));
        }
    return out;
}

// Empties the records in memory and then writes the empty list, so the file doesn't bring the old
// ones back at the next launch. If the records may not be written, only those in memory are
// emptied.
void BrowserApplication::deleteBrowsingTime() {
    makeResourceMonitor().records = std::vector<BrowsingTimeRecord>{};
    if (auto write = browsingTimeWrite()) saver_->writeAlongside(std::move(write));
}

WeatherLocationMonitor& BrowserApplication::weatherLocation() {
    if (!weatherLocation_) {
        if (!environment_.location) {
            noLocation_ = std::make_unique<NoLocationSource>();
            environment_.location = noLocation_.get();
        }
        weatherLocation_ = std::make_unique<WeatherLocationMonitor>(
            weather(), *environment_.location, environment_.defaults,
            [this] {
                // Read anew for each question, so a change of unit, provider or location setting
                // counts without making the monitor again.
                const auto& p = preferences();
                return WeatherLocationSettings{p.effectiveWeatherUsesCurrentLocation(), p.fahrenheit,
                                               p.effectiveWeatherProvider()};
            },
            [this] { return environment_.clock.now(); }, localDayStart);
    }
    return *weatherLocation_;
}

// With a chosen city the name is passed on as it is, even when empty; the check for an empty one
// is made only at start-up.
void BrowserApplication::refreshWeather() {
    const auto& p = preferences();
    if (p.effectiveWeatherUsesCurrentLocation()) return weatherLocation().refreshCurrentLocation();
    weather().refresh(p.weatherCity, p.fahrenheit, p.effectiveWeatherProvider());
}

// Made on first use unless the options brought one. Erasing a profile also asks for it, so an
// archive not used in this run is opened then.
ChatArchive& BrowserApplication::chatArchive() {
    // The file and the keyring are read, and every write made, on the archive's own worker.
    if (!chatArchive_)
        chatArchive_ = std::make_unique<ChatArchive>(directory_, &environment_.keychain, &environment_.clock,
                                                     std::nullopt, ChatArchive::KeyLoader{},
                                                     &environment_.background, &environment_.mainQueue);
    return *chatArchive_;
}

SideChatAccess& BrowserApplication::sideChatAccess() {
    if (!sideChatAccess_)
        sideChatAccess_ = std::make_unique<SideChatAccess>(
            &environment_.owner, &environment_.desktop, lifetime_.guard([](BrowserApplication& self) { self.sideChatDidLock(); }));
    return *sideChatAccess_;
}

ICloudSync& BrowserApplication::cloudSync() { return sync().engine(); }

// Sync can call back into the application, so it is made on first use and not in the constructor.
// waitForSaves looks at sync_ itself, to avoid making one just to wait for it.
ApplicationSync& BrowserApplication::sync() {
    if (!sync_) sync_ = std::make_unique<ApplicationSync>(*this);
    return *sync_;
}

WebNotifications& BrowserApplication::notifications() {
    if (!notifications_) notifications_ = std::make_unique<WebNotifications>(environment().clock);
    return *notifications_;
}

// An accessor despite its name: the first call makes the service and later ones return it. The set
// of regular profiles is taken at that moment, so the first call has to come after the session is
// applied, as it does in sessionDidLoad.
StartTimerService& BrowserApplication::startTimers() {
    if (!startTimers_) {
        std::set<Uuid> regular;
        // Private profiles are left out of the set given to the service.
        for (const auto& p : profiles.get())
            if (!p.privateMode) regular.insert(p.id);
        startTimers_ = std::make_unique<StartTimerService>(
            directory_ / "start-timers.json", regular, true,
            lifetime_.guard([](BrowserApplication& self, const Uuid& profileID) {
                self.startTimerFinished.emit(profileID);
            }),
            environment_.mainQueue, environment_.background, environment_.clock);
    }
    return *startTimers_;
}

ChatGPTAccount& BrowserApplication::chatGPTAccount() {
    if (!chatGPTAccount_) chatGPTAccount_ = makeChatGPTAccount(*this, "primary", true);
    return *chatGPTAccount_;
}

ChatGPTAccounts& BrowserApplication::chatGPTAccounts() {
    // The primary account is made first if need be and handed over by reference; further accounts
    // come from the factory, which receives an id and whether to persist. Asking for the accounts
    // therefore always goes through the same primary account that chatGPTAccount returns.
    if (!chatGPTAccounts_)
        chatGPTAccounts_ = std::make_unique<ChatGPTAccounts>(
            chatGPTAccount(), environment_.defaults, environment_.mainQueue,
            [this](const std::string& id, bool persist) { return makeChatGPTAccount(*this, id, persist); });
    return *chatGPTAccounts_;
}

// Takes the accounts through their accessors, so preparing the first chat is enough to bring them
// into being.
std::shared_ptr<void> BrowserApplication::prepareChat(ChatSession& chat) {
    return prepareApplicationChat(chat, chatGPTAccounts(), claudeAccount());
}

std::shared_ptr<void> BrowserApplication::prepareSideChat(SideChatState& chat) {
    return prepareApplicationSideChat(chat, chatGPTAccount(), chatGPTAccounts(), claudeAccount());
}

ClaudeAccount& BrowserApplication::claudeAccount() {
    if (!claudeAccount_) claudeAccount_ = std::make_unique<ClaudeAccount>(true, environment_.defaults, environment_.keychain,
                                                         environment_.mainQueue, environment_.clock);
    return *claudeAccount_;
}

// The pointers lead to objects that the application owns, so the result must not be kept beyond
// the application's life. The on-device provider has no accessor of its own and is made here.
ChatProviders BrowserApplication::chatProviders() {
    ChatProviders providers;
    providers.chatGPT = &chatGPTAccounts();
    providers.claude = &claudeAccount();
    if (!onDevice_) onDevice_ = std::make_unique<OnDeviceAnswers>();
    providers.onDevice = onDevice_.get();
    providers.web = webTools;
    return providers;
}

const std::vector<PopularSite>& BrowserApplication::popularSites() const { return sites_->entries.get(); }

void BrowserApplication::removeWebsiteData(const Uuid& identifier, std::function<void()> done) {
    environment_.dataStores.removeAllWebsiteData(identifier, std::move(done));
}

// Listing the owners makes those that don't exist yet. That is needed: a service not used in this
// run may still have data of the profile on disk from an earlier one. A new service that keeps
// data per profile belongs in this list, or an erase will pass it by.
std::vector<ProfileDataOwner*> BrowserApplication::profileDataOwners() {
    // Saved chats and passwords first: an erase that stops part-way has removed them.
    return {&chatArchive(),    passwords_.get(), downloads_.get(),          &notifications(),
            &startTimers(),    tabPreviews_.get(), wonderbarChoices_.get(), saver_.get()};
}

std::vector<ContentRuleListRef> BrowserApplication::contentRuleLists() const { return blocker_->ruleLists.get(); }

// ---- preferences ----

void BrowserApplication::setPreferences(BrowserPreferences preferences) {
    // The old values are copied before the new ones are set, since preferencesDidChange needs
    // both: the old as its argument, the new through preferences().
    BrowserPreferences old = preferences_.get();
    preferences_.set(std::move(preferences));
    preferencesDidChange(old);
}

// Acts only on settings whose value differs, so setting the same preferences again has no effect
// here.
void BrowserApplication::preferencesDidChange(const BrowserPreferences& old) {
    const auto& now = preferences();
    // A new retention of stopped downloads applies at once.
    if (old.downloadCacheDays != now.downloadCacheDays)
        downloads_->pruneExpiredTransfers(now.effectiveDownloadCacheDays(), environment_.clock.now());
    // Pointer capture switched off (or on) app-wide: locks it no longer allows end at once.
    if (old.allowsPointerCapture != now.allowsPointerCapture)
        for (const auto& [id, runtime] : runtimes())
            for (const auto& [tabID, tab] : runtime->tabs()) tab->applyPointerLockSetting();
    // The password scripts follow the password settings from the next page load on; the window
    // in front answers for it (its offer and fill end), once for all profiles.
    if (old.savePasswords != now.savePasswords || old.autofillPasswords != now.autofillPasswords ||
        old.systemPasswordPicker != now.systemPasswordPicker) {
        auto open = windows.get();
        // With no window open there is nobody to ask. If no window is the key one, the first in
        // the list answers instead.
        if (!open.empty()) {
            auto front = std::find_if(open.begin(), open.end(), [](const auto& window) {
                return window->nativeWindow() && window->nativeWindow()->isKeyWindow();
            });
            (front != open.end() ? *front : open.front())->passwordFill.reinstallUserScripts();
        }
    }
    // What follows concerns power settings alone. A reaction to another preference must go above
    // this return, or it would run only when a power setting changed along with it.
    if (old.powerSaver == now.powerSaver && old.powerSaverThreshold == now.powerSaverThreshold &&
        old.gameMode == now.gameMode)
        return;
    // Without a monitor there is nothing to bring up to date: one made later reads the preferences
    // itself.
    if (resourceMonitor_) resourceMonitor_->refreshPowerState();
}

// ---- profiles ----

ProfileRuntime* BrowserApplication::runtime(const Uuid& profileID) { return runtimes_->runtime(profileID); }

const std::map<Uuid, std::unique_ptr<ProfileRuntime>>& BrowserApplication::runtimes() const {
    return runtimes_->all();
}

// Most edits to a profile should come this way. It notes the state before the change, runs it,
// compares, and only after the list is settled tells data stores, windows, extensions and pages
// what changed. For an unknown id the change isn't run and no save is scheduled.
void BrowserApplication::updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) {
    const auto& list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == profileID; });
    if (it == list.end()) return;
    // The position is kept because it is used again after the change, to reach the stored profile
    // through profiles. It holds as long as the reactions below don't reorder the list.
    auto index = static_cast<std::size_t>(it - list.begin());
    // Changed in place: a profile may carry 50,000 visits, and a visit is recorded per page load.
    bool historyChanged = false, cookiePolicyChanged = false;
    std::optional<Visit> visited;
    std::set<std::string> pointerLockSites;
    std::vector<std::pair<std::string, JsonValue>> bookmarkEvents;
    // Read by the observer connected in the constructor, which then marks this profile alone for
    // sync.
    profileInUpdate_ = profileID;
    // Clears the mark even when the change throws. Left set, it would credit later changes of
    // other profiles to this one.
    struct EndOfUpdate {
        std::optional<Uuid>& profile;
        ~EndOfUpdate() { profile.reset(); }
    } endOfUpdate{profileInUpdate_};
    profiles.modify([&](std::vector<Profile>& all) {
        Profile& stored = all[index];
        // An unset policy counts as not blocking, so going from unset to false is no change, while
        // unset to true is one.
        const bool blockedCookies = stored.blocksCookies.value_or(false);
        // Only a summary of the history is kept for the comparison, as copying the whole list for
        // each page load would be costly.
        auto before = historyEnds(stored.history);
        auto choicesBefore = pointerLockChoices(stored.siteSettings);
        auto bookmarksBefore = bookmarkTreeState(stored);
        change(stored);
        // Compared in place: this runs for every page load's visit.
        const bool bookmarksChanged =
            stored.favorites != bookmarksBefore.favorites ||
            (stored.bookmarkFolders ? *stored.bookmarkFolders != bookmarksBefore.folders
                                    : !bookmarksBefore.folders.empty());
        // An unset folder list is treated as an empty one in this comparison, so a profile that
        // merely gains an empty list has no bookmark change to date or announce.
        if (bookmarksChanged) {
            // Dates are set before the new tree is read below, so the events carry the dated
            // entries.
            dateBookmarkChanges(stored, bookmarksBefore, environment_.clock.now());
            // Events are worked out only if the profile has an extension engine to hear them.
            if (extensionRuntime(profileID))
                bookmarkEvents = bookmarkChangeEvents(bookmarksBefore, bookmarkTreeState(stored));
        }
        auto after = historyEnds(stored.history);
        historyChanged = after != before;
        if (historyChanged) visited = newestVisitAdded(before, after);
        cookiePolicyChanged = stored.blocksCookies.value_or(false) != blockedCookies;
        pointerLockSites = changedPointerLockSites(choicesBefore, pointerLockChoices(stored.siteSettings));
        stored.limitPinGrid();
        // Open tabs and the selected one are kept by the windows, not in the stored profile.
        // Whatever the change left in these two fields is dropped.
        stored.tabs.clear();
        stored.selectedTab.reset();
    });
    // The mark ends as soon as the change is stored. The reactions below may lead to changes of
    // their own, which must not be put down to this profile.
    endOfUpdate.profile.reset();
    // A running data store takes the new cookie policy at once, not only the next one made.
    if (cookiePolicyChanged)
        if (auto live = runtimes_->all().find(profileID); live != runtimes_->all().end())
            live->second->applyCookiePolicy(profiles.get()[index]);
    if (historyChanged) {
        auto open = windows.get();
        for (const auto& window : open) window->historyDidChange(profileID);
    }
    // The profile's extensions that may read its history hear of each new visit.
    if (visited)
        if (auto* engine = extensionRuntime(profileID)) {
            // Made once, and only when some extension listens: it reads the whole history.
            std::optional<JsonValue> item;
            engine->dispatchEvent(
                "history.onVisited", [&](const InstalledExtension& record) -> std::optional<JsonValue> {
                    // The callback is asked for each extension, and returning nothing leaves that
                    // extension out: an address from the history goes only to those holding the
                    // permission.
                    const auto& held = record.permissions;
                    if (std::find(held.begin(), held.end(), "history") == held.end()) return std::nullopt;
                    if (!item)
                        item = JsonValue::array(
                            {historyItemJson(profiles.get()[index].history, visited->address)});
                    return item;
                });
        }
    // The profile's extensions that may read its bookmarks hear how they changed, whoever
    // changed them.
    if (!bookmarkEvents.empty())
        if (auto* engine = extensionRuntime(profileID))
            for (const auto& [event, arguments] : bookmarkEvents)
                engine->dispatchEvent(event,
                                      [&arguments = arguments](const InstalledExtension& record) -> std::optional<JsonValue> {
                                          if (!holdsApiPermission(record, "bookmarks")) return std::nullopt;
                                          return arguments;
                                      });
    // A site's pointer-lock choice changed: its pages that hold the lock or wait for an answer
    // follow the new choice.
    if (!pointerLockSites.empty())
        if (auto* live = runtime(profileID)) {
            // The tabs are collected first and held by shared pointers, so a tab that closes while
            // settings are applied neither breaks the walk nor dies during its own call.
            std::vector<std::shared_ptr<BrowserTab>> tabs;
            for (const auto& [tabID, tab] : live->tabs()) tabs.push_back(tab);
            for (const auto& tab : tabs)
                if (auto site = tab->pointerLockSiteKey(); site && pointerLockSites.contains(*site))
                    tab->applyPointerLockSetting();
        }
    // The change told sync which profile it was; a window that moved tabs with it says so.
    saver_->scheduleSave();
}

// Moves one profile directly before or after another. With A, B, C, moving A after C takes A out,
// finds C, steps past it and inserts at the end, giving B, C, A. Moving A before B gives the same
// order as before, so nothing is stored or saved. Equal or unknown ids do nothing.
void BrowserApplication::moveProfile(const Uuid& profileID, const Uuid& referenceID, bool after) {
    if (profileID == referenceID || !profile(profileID) || !profile(referenceID)) return;
    // The work is done on a copy, so the listeners hear of one finished order and not of a list
    // with a profile missing.
    auto order = profiles.get();
    auto moving = std::find_if(order.begin(), order.end(), [&](const Profile& p) { return p.id == profileID; });
    Profile moved = std::move(*moving);
    order.erase(moving);
    // Looked up only after the removal, because erasing invalidates iterators from that position
    // on.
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

// Removes a profile at once and without the journal, as removePrivateProfile needs it;
// deleteProfile goes through deletion_ instead. The record goes last, since the steps before it
// may still look the profile up.
void BrowserApplication::forgetProfileEverywhere(const Uuid& profileID) {
    // Every window lets go of the profile while its runtime and record still exist.
    for (const auto& window : windows.get()) window->forgetProfile(profileID);
    for (auto* owner : profileDataOwners()) owner->forgetProfile(profileID);
    runtimes_->remove(profileID);
    profiles.modify(
        [&](auto& all) { std::erase_if(all, [&](const Profile& p) { return p.id == profileID; }); });
}

void BrowserApplication::removePrivateProfile(const Uuid& profileID) {
    const Profile* p = profile(profileID);
    // Refuses regular profiles, whose data on disk has to go through the journaled deletion.
    if (!p || !p->privateMode) return;
    // The favicon service isn't among the owners listed by profileDataOwners, so it has to be told
    // separately.
    favicons_->forgetPrivateProfile(profileID);
    forgetProfileEverywhere(profileID);
    scheduleSave();
}

// ---- deleting profiles ----

std::set<Uuid>& BrowserApplication::pendingProfileDeletions() { return deletion_->pending; }

bool BrowserApplication::canDeleteProfile(const Uuid& profileID) const { return deletion_->canDelete(profileID); }

void BrowserApplication::deleteProfile(const Uuid& profileID, Completion done) {
    deletion_->deleteProfile(profileID, std::move(done));
}

void BrowserApplication::removeProfileData(const Uuid& profileID, Completion done) {
    deletion_->removeProfileData(profileID, std::move(done));
}

void BrowserApplication::writePendingProfileDeletions(const std::set<Uuid>& ids) { deletion_->writeJournal(ids); }

// ---- windows ----

void BrowserApplication::restoreTabs(BrowserWindowState& window) {
    window.restoreProfileTabs(window.selectedProfileID.get());
}

const std::vector<std::shared_ptr<BrowserWindowState>>& BrowserApplication::makeInitialWindows() {
    // A second call changes nothing and returns the windows already there.
    if (!windows->empty()) return windows.get();
    std::vector<SavedWindow> saved;
    if (preferences().effectiveRestoreSession()) saved = restoredWindows;
    for (const auto& window : saved) {
        // From now on makeSnapshot describes the open windows instead of repeating the saved ones.
        didCreateWindow = true;
        auto state = std::make_shared<BrowserWindowState>(*this, window, std::nullopt);
        windows.modify([&](auto& all) { all.push_back(state); });
        // Before the application is ready the tabs are left alone; startUp restores them for each
        // open window when it gets that far.
        if (ready.get()) restoreTabs(*state);
    }
    // Covers both a session without windows and a user who doesn't want the last one restored:
    // there is one fresh window in either case.
    if (saved.empty()) openWindow(std::nullopt, std::nullopt, true);
    return windows.get();
}

// Adds a window to the list and returns it. The activate flag decides only whether tabs are
// restored right here: with false on a ready application, that is left to the caller. Before the
// application is ready, startUp does it whatever the flag.
std::shared_ptr<BrowserWindowState> BrowserApplication::openWindow(std::optional<Uuid> profileID,
                                                                   std::optional<SavedWindow> restoring,
                                                                   bool activate) {
    didCreateWindow = true;
    auto state = std::make_shared<BrowserWindowState>(*this, std::move(restoring), profileID);
    windows.modify([&](auto& all) { all.push_back(state); });
    if (activate && ready.get()) restoreTabs(*state);
    return state;
}

void BrowserApplication::reconcileWindowsWithProfiles() {
    // The copy holds each window alive while it is reconciled, which the references and callbacks
    // handed over below rely on.
    auto open = windows.get();
    for (const auto& window : open) {
        auto& each = *window;
        reconcileWindowWithProfiles(ReconciledWindow{
                                        .context = each,
                                        .tabStrip = each.tabStrip,
                                        .pinPreviews = each.pinPreviews,
                                        .groupPreviews = each.groupPreviews,
                                        .layoutChanged = [&each] { each.sidebarEntryCache.reset(); },
                                        .previewsChanged =
                                            [&each] {
                                                each.schedulePreviewRefresh();
                                                each.updateWindowTitle();
                                            },
                                    },
                                    *this);
    }
}

// Uses the focused window, or the first one if none has the focus. False means that there is no
// window at all, and the address hasn't been opened.
bool BrowserApplication::openInNewTabOfFocusedWindow(const std::string& address) {
    BrowserWindowState* window = coordinator ? coordinator->focused() : nullptr;
    if (!window && !windows->empty()) window = windows->front().get();
    if (!window) return false;
    window->openAddress(address, true);
    return true;
}

// ---- saving ----

std::optional<BrowserSnapshot> BrowserApplication::makeSnapshot() const {
    // Before the session is read, a save would write over it what little is known.
    if (!sessionLoaded_) return std::nullopt;
    BrowserSnapshot snapshot;
    // Private profiles are left out here, which keeps them off the disk in each kind of session
    // save, as all of them start from this snapshot.
    for (const auto& p : profiles.get())
        if (!p.privateMode) snapshot.profiles.push_back(p);
    // A session without a regular profile counts as nothing to save. The check also makes the call
    // to front() below valid.
    if (snapshot.profiles.empty()) return std::nullopt;
    std::vector<SavedWindow> saved;
    // Until a window has been made, the windows read from disk are written back, so an early save
    // doesn't lose them. After that a window may still decline to be saved by returning nothing.
    if (didCreateWindow) {
        for (const auto& window : windows.get())
            if (auto form = window->savedWindow()) saved.push_back(std::move(*form));
    } else {
        saved = restoredWindows;
    }
    snapshot.version = BrowserSnapshot::currentVersion;
    // Must come before the windows are moved into the snapshot, since it looks at the first of
    // them.
    snapshot.selectedProfile = saved.empty() ? snapshot.profiles.front().id : saved.front().selectedProfile;
    snapshot.preferences = preferences();
    snapshot.windows = std::move(saved);
    return snapshot;
}

FaviconProvider* BrowserApplication::siteIcons() { return favicons_.get(); }

// For changes in windows and tabs: it marks the open tabs for sync as well. updateProfile goes to
// the saver directly, so a recorded visit doesn't count as a change of tabs.
void BrowserApplication::scheduleSave() {
    syncChanges_.openTabs = true;
    saver_->scheduleSave();
}

// Hands the gathered changes over and starts an empty record in one step, so a change is told once
// and later ones count toward the next notice.
LocalChanges BrowserApplication::takeSyncChanges() { return std::exchange(syncChanges_, LocalChanges{}); }

bool BrowserApplication::savePending() const { return saver_->savePending(); }

SessionWriter& BrowserApplication::sessionWriter() { return *saver_->writer(); }

HistoryFiles& BrowserApplication::historyFiles() { return saver_->historyFiles(); }

// Writes on the spot and throws if there is nothing to write, so a caller such as
// finishPendingDeletions can rely on the file being up to date when this returns.
void BrowserApplication::saveSessionNow() {
    saver_->cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (!snapshot) throw nothingToWrite();
    // When the last window has been closed the snapshot holds none. The windows read at start are
    // saved in that case, so the next launch has something to restore.
    if (windows->empty()) snapshot->windows = restoredWindows;
    saver_->writeNow(*snapshot, SessionSaver::SyncNotice::beforeWriting);
}

// For a write that sync shouldn't hear of; the other steps are those of saveSessionNow, apart from
// its substitute for missing windows.
void BrowserApplication::writeSessionWithoutSync() {
    saver_->cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (!snapshot) throw nothingToWrite();
    saver_->writeNow(*snapshot, SessionSaver::SyncNotice::none);
}

// Differs in order from saveSessionNow: the session is on disk before sync is told of it.
void BrowserApplication::saveSessionThenSync() {
    saver_->cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (!snapshot) throw nothingToWrite();
    saver_->writeNow(*snapshot, SessionSaver::SyncNotice::afterWriting);
}

// Returns the write as a function and doesn't perform it. An empty result means that there is no
// monitor or that its records must not replace the file, so callers have to test it before use.
std::function<void()> BrowserApplication::browsingTimeWrite() const {
    if (!resourceMonitor_ || !resourceMonitor_->recordsWritable()) return nullptr;
    // The path and the records are copied into the function, so it can run on a worker while the
    // monitor goes on counting.
    return [file = directory_ / "browsing-time.json", records = resourceMonitor_->records.get()] {
        try {
            // The mode 0600 lets only the file's owner read and write it.
            writeFileAtomically(file, encodeDocument(records), 0600);
        } catch (const std::exception&) {
            // Browsing time is a convenience; a failure to keep it does not stop the save.
        }
    };
}

// Saves on the calling thread. Browsing time goes first because it doesn't depend on whether a
// snapshot can be made.
void BrowserApplication::saveAllNow() {
    if (auto write = browsingTimeWrite()) write();
    saver_->cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (!snapshot) return;
    try {
        saver_->writeNow(*snapshot, SessionSaver::SyncNotice::beforeWriting);
    } catch (const std::exception& e) {
        // Told to the user and not thrown, so a failed session write doesn't keep the downloads
        // from being saved.
        reportSaveFailure(e.what());
    }
    downloads_->saveNow();
}

// The snapshot is taken here and now, and only the writing is left to the worker, so later changes
// don't slip into it. Browsing time travels with the session or, if there is no snapshot, is
// written by itself.
void BrowserApplication::saveAllInBackground() {
    auto browsingTime = browsingTimeWrite();
    saver_->cancelPendingSave();
    auto snapshot = makeSnapshot();
    if (snapshot)
        saver_->writeInBackground(std::move(*snapshot), std::move(browsingTime));
    else if (browsingTime)
        saver_->writeAlongside(std::move(browsingTime));
    downloads_->save();
}

void BrowserApplication::waitForSaves() {
    // Blocks until the writes under way are done. A failure on the worker surfaces only here,
    // after which it is reported like any other.
    if (auto failure = saver_->waitForWrites()) reportSaveFailure(*failure);
    // The save at quit told sync of its changes: their journal is on the disk before the end.
    if (sync_) sync_->engine().waitForJournalWrites();
    // A failure of the records' last write is told while standard error still hears it.
    downloads_->waitForWrites();
}

// Sets the error on the application and on one window, the focused one or else the first, so the
// same message doesn't appear in several windows.
void BrowserApplication::reportSaveFailure(const std::string& description) {
    std::string text = "The session couldn’t be saved: " + description;
    error = text;
    BrowserWindowState* target = coordinator ? coordinator->focused() : nullptr;
    if (!target && !windows->empty()) target = windows->front().get();
    if (target) target->error = text;
}

// ---- idle tab sleeping ----

void BrowserApplication::startTabSleeping() { sleeping_->start(); }

void BrowserApplication::runSleepPass(std::function<void()> done) { sleeping_->runPass(std::move(done)); }

const std::optional<Uuid>& BrowserApplication::sleepProbeAfter() const { return sleeping_->probeAfter; }

// ---- AI switches ----

void BrowserApplication::setAIFeaturesEnabled(bool on) {
    // A changed copy goes through setPreferences, so the comparison with the old values and the
    // notice to sync take place as for other settings.
    auto changed = preferences();
    changed.aiFeaturesEnabled = on;
    setPreferences(changed);
    if (!on) {
        // A reference into the current preferences, which the setPreferences call below replaces,
        // so it must not be used after that.
        const auto& search = preferences().alternateSearch;
        if (search && isAIAlternateSearch(search->provider)) {
            auto off = preferences();
            // Only an alternate search run by an AI provider is switched off. Turning the features
            // on again later doesn't switch it back on.
            off.alternateSearch->enabled = false;
            setPreferences(off);
        }
        auto open = windows.get();
        for (const auto& window : open) window->sideChat.close();
        for (const auto& [profileID, runtime] : runtimes_->all())
            for (const auto& [tabID, tab] : runtime->tabs()) {
                tab->sideChatVisible = false;
                // Asks for existing searches and chats only, so tabs that never had one don't get
                // one made just to be ended.
                if (auto* search = TabChat::existingChatGPTSearchOf(*tab)) search->startNewChat();
                if (auto* chat = TabChat::existingSideChatOf(*tab)) chat->retire();
            }
    }
    // setPreferences schedules no save itself, so whoever changes a setting has to do it.
    scheduleSave();
}

void BrowserApplication::setRequireSideChatPassword(bool required) {
    auto changed = preferences();
    changed.requireSideChatPassword = required;
    setPreferences(changed);
    // Locking comes after the new setting is stored, because sideChatDidLock reads it: when the
    // password has just been made a requirement, a lock stops the running chats, and when it has
    // been dropped they go on.
    sideChatAccess().lock();
    scheduleSave();
}

// Stops the side chats in all tabs without retiring them, as switching the AI features off does.
// Without the password requirement a lock has no effect on them.
void BrowserApplication::sideChatDidLock() {
    if (!preferences().effectiveRequireSideChatPassword()) return;
    for (const auto& [profileID, runtime] : runtimes_->all())
        for (const auto& [tabID, tab] : runtime->tabs())
            if (auto* chat = TabChat::existingSideChatOf(*tab)) chat->stop();
}

DownloadRequests* BrowserApplication::downloadRequests() { return downloads_.get(); }

bool BrowserApplication::hasRunningDownload(const Uuid& profileID) const {
    // Only active items count, so finished or stopped downloads that are still listed for the
    // profile don't make this true.
    for (const auto& item : downloads_->items())
        if (item->profileID == profileID && item->isActive()) return true;
    return false;
}

}  // namespace mirl
