#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/AppPaths.h"
#include "core/base/MainQueue.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/Profile.h"
#include "core/base/Published.h"
#include "core/model/SavedWindow.h"
#include "core/session/SessionLoad.h"
#include "core/session/SessionWriter.h"
#include "core/base/Uuid.h"

namespace mirl {

class BackgroundQueue;
class BrowserTab;
class BrowserWindowState;
class ChatArchive;
class ChatGPTAccount;
class ChatGPTAccounts;
class ClaudeAccount;
class Clock;
class ContentBlocker;
class Desktop;
class DownloadManager;
class FaviconService;
class ICloudSync;
class Keychain;
class LegalAcceptance;
class PopularSites;
class ProfileRuntime;
class ResourceMonitor;
class SideChatAccess;
class StartTimerService;
class TabPreviewCache;
class TopLevelDomains;
class UserDefaults;
class WeatherLocationMonitor;
class WeatherService;
class WebNotifications;
class WebPageFactory;
class WebsiteDataStores;
class WindowCoordinator;

// The platform services the model runs on; tests hand in fakes.
struct BrowserEnvironment {
    MainQueue& mainQueue;
    Clock& clock;
    BackgroundQueue& background;
    Keychain& keychain;
    UserDefaults& defaults;
    WebsiteDataStores& dataStores;
    // Makes the pages of the tabs.
    WebPageFactory& pageFactory;
    // The known top-level domains, which the start-up keeps fresh.
    TopLevelDomains& topLevelDomains;
    // What the desktop tells the windows: focus, sleep, reduced motion.
    Desktop& desktop;
    AppPaths paths;
};

// A refused profile operation, with the text the profile editor shows.
struct ProfileImport {
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
};

// The end of an asynchronous operation: none on success, else what it threw.
using Completion = std::function<void(std::exception_ptr)>;

// The one application-wide model: profiles, preferences, the window states, one runtime per
// profile and the services every window shares. Made once at launch and kept for the whole
// run, on the main thread. Construction loads the session; the start-up that needs accepted
// terms, finished profile deletions and the content blocker runs right after it.
class BrowserApplication {
public:
    struct Options {
        Options();
        ~Options();
        Options(Options&&) noexcept;
        Options& operator=(Options&&) noexcept;

        // The data folder; none means "mirl" in the user's data folder.
        std::optional<std::filesystem::path> directory;
        // Start-up waits for the terms, then starts the content blocker and the services.
        // False skips all three.
        bool waitsForTerms = true;
        // The terms gate; none means there is nothing to accept.
        LegalAcceptance* terms = nullptr;
        // Used instead of what the application would make.
        std::unique_ptr<ChatGPTAccount> chatGPTAccount;
        std::unique_ptr<ClaudeAccount> claudeAccount;
        std::unique_ptr<FaviconService> favicons;
        std::unique_ptr<ChatArchive> chatArchive;
    };

    explicit BrowserApplication(BrowserEnvironment environment);
    BrowserApplication(BrowserEnvironment environment, Options options);
    ~BrowserApplication();

    BrowserApplication(const BrowserApplication&) = delete;
    BrowserApplication& operator=(const BrowserApplication&) = delete;

    const BrowserEnvironment& environment() const { return environment_; }
    // Expires with the application; services that point back to it hold this.
    std::weak_ptr<BrowserApplication*> weakHandle() const { return alive_; }

    // Fires before any published property of the application changes, and when one of the
    // content blocker, downloads, weather, popular sites or tab previews announces a change.
    sigc::signal<void()> objectWillChange;

    Published<std::vector<Profile>> profiles{objectWillChange, {}};
    Published<bool> ready{objectWillChange, false};
    Published<bool> onboardingVisible{objectWillChange, false};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    Published<std::vector<std::shared_ptr<BrowserWindowState>>> windows{objectWillChange, {}};
    // Profiles with a browsing-data operation running; deleting them and quitting wait.
    Published<std::set<Uuid>> busyProfileIDs{objectWillChange, {}};

    // The application-wide settings. Replace the whole record through setPreferences, which runs
    // the preferences reaction with the previous record.
    const BrowserPreferences& preferences() const { return preferences_.get(); }
    sigc::signal<void()>& preferencesChanged() { return preferences_.changed(); }
    void setPreferences(BrowserPreferences preferences);

    bool profileImportInProgress = false;
    const std::filesystem::path& directory() const { return directory_; }
    const Uuid& browsingSessionID() const { return browsingSessionID_; }

    // Held weakly: the coordinator registers itself and clears the pointer when it goes.
    WindowCoordinator* coordinator = nullptr;

    // ---- services ----

    ContentBlocker& blocker() { return *blocker_; }
    DownloadManager& downloads() { return *downloads_; }
    WeatherService& weather() { return *weather_; }
    FaviconService& favicons() { return *favicons_; }
    PopularSites& sites() { return *sites_; }
    TabPreviewCache& tabPreviews() { return *tabPreviews_; }
    // Made by the start-up, or earlier by idle-tab sleeping when that needs it first.
    ResourceMonitor* resourceMonitor() { return resourceMonitor_.get(); }
    ResourceMonitor& makeResourceMonitor();

    // Made on first use and kept for the run.
    WeatherLocationMonitor& weatherLocation();
    ChatArchive& chatArchive();
    SideChatAccess& sideChatAccess();
    ICloudSync& cloudSync();
    WebNotifications& notifications();
    StartTimerService& startTimers();
    ChatGPTAccount& chatGPTAccount();
    ChatGPTAccounts& chatGPTAccounts();
    ClaudeAccount& claudeAccount();

    // Removes every kind of website data of the persistent store with this identifier; `done`
    // runs when it is finished. Never fails.
    void removeWebsiteData(const Uuid& identifier, std::function<void()> done);

    // ---- profiles and runtimes ----

    // The profile's runtime, made on first use; none for an id that names no profile.
    ProfileRuntime* runtime(const Uuid& profileID);
    // The runtimes made so far; reading never makes one.
    const std::map<Uuid, std::unique_ptr<ProfileRuntime>>& runtimes() const { return runtimes_; }
    const Profile* profile(const Uuid& profileID) const;

    // Applies `change` to a copy of the stored profile, keeps at most 15 grid pins, empties the
    // tab layout (it lives in the windows), stores the record and schedules a save. An unknown
    // id does nothing.
    void updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change);
    // Moves a profile before or after another one; unknown ids and no-op moves do nothing.
    void moveProfile(const Uuid& profileID, const Uuid& referenceID, bool after);
    // Discards a private profile once no window holds it; regular profiles are never removed here.
    void removePrivateProfile(const Uuid& profileID);

    // ---- deleting profiles ----

    std::set<Uuid> pendingProfileDeletions;

    // A regular profile that is not the last regular one, not busy and not being deleted.
    bool canDeleteProfile(const Uuid& profileID) const;
    // Deletes a regular profile: it is journaled, leaves the model and the session at once, and
    // its data is erased; `done` gets the refusal (ProfileImport::Failure) or the failure. An
    // erase that does not finish stays journaled and is finished by a retry or the next launch.
    void deleteProfile(const Uuid& profileID, Completion done);
    // Erases what a deleted profile left behind, then takes it out of the journal.
    void removeProfileData(const Uuid& profileID, Completion done);
    // Writes the journal; does not change pendingProfileDeletions. Throws FileError.
    void writePendingProfileDeletions(const std::set<Uuid>& ids);

    // ---- windows ----

    std::vector<SavedWindow> restoredWindows;
    bool didCreateWindow = false;

    // The first windows of a launch: the saved windows again (unless restoring is switched
    // off), or one new window.
    const std::vector<std::shared_ptr<BrowserWindowState>>& makeInitialWindows();
    // Makes a window state, appends it to `windows` and, when `activate` is set and the
    // application is ready, restores the live tabs of its selected profile.
    std::shared_ptr<BrowserWindowState> openWindow(std::optional<Uuid> profileID,
                                                   std::optional<SavedWindow> restoring, bool activate);
    // Brings the live tabs and previews of every window in line with the profiles' pin
    // shortcuts and pinned groups after sync replaced the profiles. Schedules no save.
    void reconcileWindowsWithProfiles();

    // ---- saving ----

    // The snapshot that a save writes; none when no regular profile exists.
    std::optional<BrowserSnapshot> makeSnapshot() const;
    // Coalesces changes for 0.3 seconds, then encodes and writes off the main thread.
    void scheduleSave();
    bool savePending() const { return saveTask_.has_value(); }
    // Write at once on the main thread and throw the encoder's or the file system's error.
    // saveSessionNow keeps the windows read at launch while no window is open.
    void saveSessionNow();
    void writeSessionWithoutSync();
    void saveSessionThenSync();
    // Writes browsing time, the session and the download records at once, reporting failures;
    // for quitting and for work that needs the data on disk.
    void saveAllNow();
    // Reports a failed save in the application and in the focused (else first) window.
    void reportSaveFailure(const std::string& description);

    std::filesystem::path sessionFile() const { return directory_ / "session.json"; }
    // Shared with the background writes, which may finish after the application is gone.
    const std::shared_ptr<SessionWriter> sessionWriter = std::make_shared<SessionWriter>();

    // ---- idle tab sleeping ----

    // Starts the loop that, once a minute, puts at most one idle background tab to sleep.
    void startTabSleeping();
    // One pass of that loop; `done` runs when it is over. Sleeping is on with the preference
    // or while the power saver is in force, which also shortens the idle time.
    void runSleepPass(std::function<void()> done);
    // The tab probed last; the next pass starts after it.
    std::optional<Uuid> sleepProbeAfter;

    // ---- AI switches ----

    // On only records the preference; off also disables an AI alternate search.
    void setAIFeaturesEnabled(bool on);
    // Records the preference and locks the side chat.
    void setRequireSideChatPassword(bool required);

private:
    void preferencesDidChange(const BrowserPreferences& old);
    void loadSession(bool defaultDirectory);
    void startUp(bool waitsForTerms);
    void finishPendingDeletions(std::function<void()> next);
    void finishPendingDeletion(std::vector<Uuid> ids, std::size_t index, std::function<void()> next);
    void startServices();
    void runDebouncedSave();
    void cancelPendingSave();
    // Takes the next revision and writes on the main thread; true when written.
    bool writeSnapshot(const BrowserSnapshot& snapshot);
    void forgetProfileEverywhere(const Uuid& profileID);
    void eraseProfileData(const Uuid& profileID, Completion done);
    void removeStoreWithRetries(const Uuid& profileID, int attempt, Completion done);
    void restoreTabs(BrowserWindowState& window);
    std::chrono::seconds sleepIdleInterval();
    void probeSleepCandidates(std::vector<std::weak_ptr<BrowserTab>> candidates, std::size_t start,
                              std::size_t probed, std::function<void()> done);
    void sideChatDidLock();

    BrowserEnvironment environment_;
    std::filesystem::path directory_;
    Uuid browsingSessionID_ = Uuid::make();
    Published<BrowserPreferences> preferences_{objectWillChange, BrowserPreferences{}};
    LegalAcceptance* terms_;

    std::unique_ptr<ContentBlocker> blocker_;
    std::unique_ptr<DownloadManager> downloads_;
    std::unique_ptr<WeatherService> weather_;
    std::unique_ptr<WeatherLocationMonitor> weatherLocation_;
    std::unique_ptr<ResourceMonitor> resourceMonitor_;
    std::unique_ptr<ChatArchive> chatArchive_;
    std::unique_ptr<SideChatAccess> sideChatAccess_;
    std::unique_ptr<ICloudSync> cloudSync_;
    std::unique_ptr<WebNotifications> notifications_;
    std::unique_ptr<StartTimerService> startTimers_;
    std::unique_ptr<ChatGPTAccount> chatGPTAccount_;
    std::unique_ptr<ChatGPTAccounts> chatGPTAccounts_;
    std::unique_ptr<ClaudeAccount> claudeAccount_;
    std::unique_ptr<FaviconService> favicons_;
    std::unique_ptr<PopularSites> sites_;
    std::unique_ptr<TabPreviewCache> tabPreviews_;

    std::map<Uuid, std::unique_ptr<ProfileRuntime>> runtimes_;
    std::optional<MainQueue::TaskID> saveTask_;
    std::optional<MainQueue::TaskID> sleepingTask_;
    // Profiles whose data is being erased right now; a second erase waits for the first.
    std::set<Uuid> erasing_;
    std::vector<sigc::connection> observers_;
    // Lets work that was queued for later find out that the application has gone.
    std::shared_ptr<BrowserApplication*> alive_ = std::make_shared<BrowserApplication*>(this);
};

// "app.quorvel.mirl/weather-v1.json" in the user's caches folder.
std::optional<std::filesystem::path> weatherCacheURL(const AppPaths& paths);

}  // namespace mirl
