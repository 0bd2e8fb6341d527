#pragma once

#include <sigc++/connection.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/SavedWindow.h"
#include "core/profiles/ProfileDeletion.h"
#include "core/sync/LocalChanges.h"
#include "core/windows/ApplicationState.h"

namespace mirl {

struct BrowsingTimeTab;
class ChatArchive;
class ChatGPTAccount;
class ChatGPTAccounts;
class ClaudeAccount;
class OnDeviceAnswers;
class ContentBlocker;
class ContentRuleStore;
class ApplicationDownloads;
class DownloadManager;
class ExtensionApiTable;
class ExtensionRuntime;
class ExtensionTabCalls;
class FaviconService;
class ApplicationSync;
class ICloudSync;
class IdleTabSleeping;
struct InstallConfirmation;
class LegalAcceptance;
struct LoadedSession;
class PasswordVault;
class PopularSites;
class ProfileRuntimes;
class ResourceMonitor;
class PowerSource;
class SessionSaver;
class HistoryFiles;
class SessionWriter;
class SideChatAccess;
class StartTimerService;
class TabPreviewCache;
class Trash;
class WeatherLocationMonitor;
class LocationSource;
class WeatherService;
struct WeatherProviders;
class WebNotifications;
class WebsiteDataStore;
class WonderbarChoices;

// The one application-wide model: profiles, preferences, the window states, one runtime per
// profile and the services every window shares. Made once at launch and kept for the whole
// run, on the main thread. It composes the areas that do the work (session saving, profile
// runtimes and deletion, idle-tab sleeping) and forwards to them. Construction loads the
// session (or starts reading it off the main thread); the start-up that needs accepted terms,
// finished profile deletions and the content blocker runs right after it is loaded.
class BrowserApplication final : public ApplicationState {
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
        // The machine's battery and power-saver mode; none: no battery.
        PowerSource* powerSource = nullptr;
        // The session is read and repaired on the background queue while the main loop runs;
        // until it is applied there are no profiles and nothing is saved. False reads it in
        // the constructor.
        bool readsSessionInBackground = false;
        // Used instead of what the application would make.
        std::unique_ptr<ChatGPTAccount> chatGPTAccount;
        std::unique_ptr<ClaudeAccount> claudeAccount;
        std::unique_ptr<FaviconService> favicons;
        std::unique_ptr<ChatArchive> chatArchive;
        std::unique_ptr<ContentBlocker> blocker;
        // Where the content blocker keeps its compiled rule lists; none: it publishes none.
        ContentRuleStore* contentRuleStore = nullptr;
        // Runs its argument once the first window has drawn; a first start's compile of the
        // blocker's lists waits for it. None: the compile starts at once.
        std::function<void(std::function<void()>)> afterFirstFrame;
        // Where the weather comes from; none: Open-Meteo at the addresses of the user defaults.
        std::unique_ptr<WeatherProviders> weatherProviders;
        // The engine's extension runtime of a profile, made with the profile's runtime, and where
        // removed extensions go; without a runtime no extension loads or installs.
        std::function<std::unique_ptr<ExtensionRuntime>(const Uuid& profileID,
                                                        std::shared_ptr<WebsiteDataStore> dataStore)>
            extensionRuntime;
        Trash* trash = nullptr;
        // Asks in the window whether to install an extension; answers whether it could ask.
        std::function<bool(BrowserWindowState& window, const InstallConfirmation&, std::function<void(bool)>)>
            confirmExtensionInstall;
    };

    explicit BrowserApplication(BrowserEnvironment environment);
    BrowserApplication(BrowserEnvironment environment, Options options);
    ~BrowserApplication() override;

    BrowserApplication(const BrowserApplication&) = delete;
    BrowserApplication& operator=(const BrowserApplication&) = delete;

    const BrowserEnvironment& environment() const override { return environment_; }

    Published<bool> ready{objectWillChange, false};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    // A side file of the data folder that couldn't be read or written: what happened to it,
    // said on standard error (its loss costs no session data, so no window is interrupted for it).
    sigc::signal<void(const std::string&)> fileProblem;

    // The application-wide settings. Replace the whole record through setPreferences, which runs
    // the preferences reaction with the previous record.
    const BrowserPreferences& preferences() const override { return preferences_.get(); }
    sigc::signal<void()>& preferencesChanged() override { return preferences_.changed(); }
    void setPreferences(BrowserPreferences preferences) override;

    const std::filesystem::path& directory() const { return directory_; }
    const Uuid& browsingSessionID() const override { return browsingSessionID_; }

    // Whether the session read at launch has been applied.
    bool sessionLoaded() const { return sessionLoaded_; }
    // Runs `next` on the main thread once the session is loaded: at once when it is.
    void whenSessionLoaded(std::function<void()> next);

    // ---- services ----

    ContentBlocker& blocker() { return *blocker_; }
    DownloadManager& downloads() { return *downloads_; }
    // What the downloads ask of the application; the interface layer adds the dialogs.
    ApplicationDownloads& downloadHost() { return *downloadHost_; }
    WeatherService& weather() { return *weather_; }
    FaviconService& favicons() { return *favicons_; }
    PopularSites& sites() { return *sites_; }
    WonderbarChoices& wonderbarChoices() override { return *wonderbarChoices_; }
    const std::vector<PopularSite>& popularSites() const override;
    TabPreviewCache& tabPreviews() { return *tabPreviews_; }
    TabPreviewCache* previewCache() override { return tabPreviews_.get(); }
    bool hasRunningDownload(const Uuid& profileID) const override;
    DownloadRequests* downloadRequests() override;
    DownloadManager* downloadManager() override { return downloads_.get(); }
    PasswordVault& passwords() { return *passwords_; }
    PasswordVault* passwordVault() override { return passwords_.get(); }
    ChatArchive* savedChats() override { return &chatArchive(); }
    // Made by the start-up, or earlier by idle-tab sleeping when that needs it first.
    ResourceMonitor* resourceMonitor() { return resourceMonitor_.get(); }
    ResourceMonitor& makeResourceMonitor();
    // Sets every live page's scheduling while hidden and its 60-fps preference from what is on
    // screen, power saver and game mode; writes only what differs. Runs after every power
    // refresh, and whenever the pages on screen may have changed.
    void applyActivityPolicies();
    void pagesOnScreenChanged() override;
    // The activity pass follows every page from its making on: the monitor is made for it.
    void webViewMade() override;
    // The live tabs of every profile as the browsing-time tick weighs them.
    std::vector<BrowsingTimeTab> browsingTimeTabs() const;
    // Forgets the browsing time of every profile, in the monitor and in "browsing-time.json"
    // (left as an empty list, readable by the owner alone). Whether it is recorded stays as chosen.
    void deleteBrowsingTime();

    // Made on first use and kept for the run.
    WeatherLocationMonitor& weatherLocation();
    // One weather refresh with the preferences as they are now: the current location when it
    // is on, else the typed city (an empty one clears the weather).
    void refreshWeather();
    ChatArchive& chatArchive();
    SideChatAccess& sideChatAccess() override;
    ICloudSync& cloudSync();
    // The engine with the server account and keys the settings give it.
    ApplicationSync& sync();
    WebNotifications& notifications();
    WebNotifications* webNotifications() override { return &notifications(); }
    StartTimerService& startTimers();
    // A start-page countdown ran out (the interface plays the sound and asks for attention).
    sigc::signal<void(const Uuid& profileID)> startTimerFinished;
    ChatGPTAccount& chatGPTAccount();
    ChatGPTAccounts& chatGPTAccounts();
    ClaudeAccount& claudeAccount();
    // The providers every chat of the program answers with: the ChatGPT connections, Claude,
    // and the web tools that the platform gives (none until it does).
    ChatProviders chatProviders() override;
    ChatWebTools* webTools = nullptr;
    // Opens a ChatGPT sign-in page; none: the default browser, or a tab when that is this program.
    std::function<bool(const std::string& url)> openChatGPTSignInPage;
    std::shared_ptr<void> prepareChat(ChatSession& chat) override;
    std::shared_ptr<void> prepareSideChat(SideChatState& chat) override;

    // Removes every kind of website data of the persistent store with this identifier; `done`
    // runs when it is finished. Never fails.
    void removeWebsiteData(const Uuid& identifier, std::function<void()> done);

    // ---- profiles and runtimes ----

    ProfileRuntime* runtime(const Uuid& profileID) override;
    const std::map<Uuid, std::unique_ptr<ProfileRuntime>>& runtimes() const override;

    void updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) override;
    // Moves a profile before or after another one; unknown ids and no-op moves do nothing.
    void moveProfile(const Uuid& profileID, const Uuid& referenceID, bool after);
    // Discards a private profile once no window holds it; regular profiles are never removed here.
    void removePrivateProfile(const Uuid& profileID);

    // ---- deleting profiles ----

    // Deletions begun and not yet fully erased; mirrors "pending-profile-deletions.json".
    std::set<Uuid>& pendingProfileDeletions();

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
    // Opens what was given as an address in a new tab of the focused window, else of the first
    // window; false when there is no window.
    bool openInNewTabOfFocusedWindow(const std::string& address);

    // ---- saving ----

    // The snapshot that a save writes; none when no regular profile exists.
    std::optional<BrowserSnapshot> makeSnapshot() const;
    // Coalesces changes for 0.3 seconds, then encodes and writes off the main thread. A save
    // asked for without saying what changed counts for sync as a change of the open tabs: the
    // profiles and the preferences tell their own changes.
    void scheduleSave() override;
    // Adds to what sync hears of with the next save.
    void noteSyncChange(const LocalChanges& change) { syncChanges_.add(change); }
    // What changed for sync since the last save that told it, and starts again from nothing.
    LocalChanges takeSyncChanges();
    FaviconProvider* siteIcons() override;
    std::vector<std::shared_ptr<const ContentRuleList>> contentRuleLists() const override;
    bool contentRulesPending() const override;
    void whenContentRulesReady(std::function<void()> next) override;
    bool requestFiltersPending(const Uuid& profileID) const override;
    void whenRequestFiltersReady(const Uuid& profileID, std::function<void()> next) override;
    // Runs `next` once the blocker has looked its lists up: at once unless a start is looking
    // them up now. A few milliseconds when the lists are compiled already; a first start goes
    // on while it compiles them.
    void whenContentRulesLookedUp(std::function<void()> next);
    bool savePending() const;
    // Write at once on the main thread and throw the encoder's or the file system's error.
    // saveSessionNow keeps the windows read at launch while no window is open.
    void saveSessionNow() override;
    void writeSessionWithoutSync();
    void saveSessionThenSync();
    // Writes browsing time, the session and the download records at once on the calling
    // thread, reporting failures; for a caller that reads the files next.
    void saveAllNow();
    // The same save with the encoding and writing off the main thread, after the saves asked
    // for before it; a failure is reported when the write ends. For closing a window, an import,
    // a clearing of data, and for quitting, which then waits with waitForSaves.
    void saveAllInBackground() override;
    // Blocks until every session write handed to the background has ended, reporting the
    // failure of the last one, and the sync journal's and the download records' writes with
    // them. For the end of the program: the main loop no longer runs, so the reports of the
    // writes would never come.
    void waitForSaves();
    // Reports a failed save in the application and in the focused (else first) window.
    void reportSaveFailure(const std::string& description);

    std::filesystem::path sessionFile() const { return directory_ / "session.json"; }
    SessionWriter& sessionWriter();
    // The profiles' history files beside the session.
    HistoryFiles& historyFiles();

    // ---- idle tab sleeping ----

    // Starts the loop that, once a minute, puts at most one idle background tab to sleep.
    void startTabSleeping();
    // One pass of that loop; `done` runs when it is over. Sleeping is on with the preference
    // or while the power saver is in force, which also shortens the idle time.
    void runSleepPass(std::function<void()> done);
    // The tab probed last; the next pass starts after it.
    const std::optional<Uuid>& sleepProbeAfter() const;

    // The window that speaks for a profile's extensions: the focused window when it shows the
    // profile, else the first that shows it, else the first window; none without windows.
    BrowserWindowState* extensionWindow(const Uuid& profileID) const;
    // The engine's extension runtime of a profile; none before its extensions were attached.
    ExtensionRuntime* extensionRuntime(const Uuid& profileID) const;
    // The keys the loaded extensions' commands hold in every profile, as accelerators; they
    // change when an extension loads or goes, and the signal tells.
    std::set<std::string> extensionCommandKeys() const;
    sigc::signal<void()> extensionCommandsChanged;
    // Runs the command that holds the key in the focused window's profile; false when none does.
    bool runExtensionCommandKey(const std::string& accelerator);

    // ---- AI switches ----

    // On only records the preference; off also disables an AI alternate search.
    void setAIFeaturesEnabled(bool on) override;
    // Records the preference and locks the side chat.
    void setRequireSideChatPassword(bool required);

private:
    void preferencesDidChange(const BrowserPreferences& old);
    void loadSession(bool defaultDirectory);
    void readSessionInBackground(bool defaultDirectory, bool waitsForTerms);
    void applySession(LoadedSession session);
    // What needs the loaded session: download upkeep, the start timers, then the start-up.
    void sessionDidLoad(bool waitsForTerms);
    // Browsing time as the full save writes it, or nothing when there is nothing to write.
    std::function<void()> browsingTimeWrite() const;
    void startUp(bool waitsForTerms);
    // Starts the content blocker once; `next` (if any) runs once it is ready, at once if it is.
    void startBlocker(std::function<void()> next);
    void finishPendingDeletions(std::function<void()> next);
    void finishPendingDeletion(std::vector<Uuid> ids, std::size_t index, std::function<void()> next);
    void startServices();
    void restoreTabs(BrowserWindowState& window);
    // The services that keep something per profile, in the order they forget and erase it.
    std::vector<ProfileDataOwner*> profileDataOwners();
    // Lets every window and service forget the profile, then drops its runtime and record.
    void forgetProfileEverywhere(const Uuid& profileID);
    void sideChatDidLock();

    BrowserEnvironment environment_;
    std::filesystem::path directory_;
    bool blockerStarted_ = false, blockerReady_ = false, blockerLookedUp_ = false;
    std::vector<std::function<void()>> blockerWaiters_, lookUpWaiters_;
    void blockerDidLookUp();
    std::function<void(std::function<void()>)> afterFirstFrame_;
    Uuid browsingSessionID_ = Uuid::make();
    Published<BrowserPreferences> preferences_{objectWillChange, BrowserPreferences{}};
    LegalAcceptance* terms_;
    PowerSource* powerSource_;
    bool sessionLoaded_ = false;
    LocalChanges syncChanges_;
    // The profile updateProfile is changing: a change of the list then names only it.
    std::optional<Uuid> profileInUpdate_;
    std::vector<std::function<void()>> loadWaiters_;

    std::unique_ptr<ContentBlocker> blocker_;
    std::unique_ptr<DownloadManager> downloads_;
    std::unique_ptr<ApplicationDownloads> downloadHost_;
    std::unique_ptr<WeatherService> weather_;
    // Stands in for the environment's location source when it has none.
    std::unique_ptr<LocationSource> noLocation_;
    std::unique_ptr<WeatherLocationMonitor> weatherLocation_;
    std::unique_ptr<ResourceMonitor> resourceMonitor_;
    std::unique_ptr<ChatArchive> chatArchive_;
    std::unique_ptr<SideChatAccess> sideChatAccess_;
    std::unique_ptr<ApplicationSync> sync_;
    std::unique_ptr<WebNotifications> notifications_;
    std::unique_ptr<StartTimerService> startTimers_;
    std::unique_ptr<ChatGPTAccount> chatGPTAccount_;
    std::unique_ptr<ChatGPTAccounts> chatGPTAccounts_;
    std::unique_ptr<ClaudeAccount> claudeAccount_;
    // No language model runs on this computer: on-device questions and summaries say so.
    std::unique_ptr<OnDeviceAnswers> onDevice_;
    std::unique_ptr<FaviconService> favicons_;
    std::unique_ptr<PopularSites> sites_;
    std::unique_ptr<TabPreviewCache> tabPreviews_;
    std::unique_ptr<PasswordVault> passwords_;
    std::unique_ptr<WonderbarChoices> wonderbarChoices_;

    // Gives each new profile runtime's extension manager what it works with.
    void attachExtensions(
        std::function<std::unique_ptr<ExtensionRuntime>(const Uuid&, std::shared_ptr<WebsiteDataStore>)> make,
        Trash* trash,
        std::function<bool(BrowserWindowState&, const InstallConfirmation&, std::function<void(bool)>)>
            confirm);

    // What extensions see of tabs and windows, for every profile's engine; before the engines.
    // The namespaces a profile's extensions reach over the application's stores.
    std::shared_ptr<ExtensionApiTable> makeExtensionNamespaces(const Uuid& profileID,
                                                               ExtensionRuntime& engine);
    std::unique_ptr<ExtensionTabCalls> extensionTabCalls_;
    bool extensionsAttached_ = false;
    // A profile's first pages at a start wait for its extensions that filter requests: once they
    // are ready or the patience has passed, no page of the profile waits again.
    struct RequestFilterStart {
        bool settled = false;
        bool asked = false;
        std::vector<std::function<void()>> waiting;
        std::optional<std::uint64_t> deadline;
    };
    std::map<Uuid, RequestFilterStart> requestFilterStarts_;
    void settleRequestFilters(const Uuid& profileID);
    // Before the profile runtimes, whose extension managers use them to the end.
    std::map<Uuid, std::unique_ptr<ExtensionRuntime>> extensionRuntimes_;
    std::unique_ptr<ProfileRuntimes> runtimes_;
    std::unique_ptr<ProfileDeletion> deletion_;
    std::unique_ptr<SessionSaver> saver_;
    std::unique_ptr<IdleTabSleeping> sleeping_;
    std::vector<sigc::connection> observers_;
    Lifetime<BrowserApplication> lifetime_{this};
};

// "app.quorvel.mirl/weather-v1.json" in the user's caches folder.
std::optional<std::filesystem::path> weatherCacheURL(const AppPaths& paths);

}  // namespace mirl
