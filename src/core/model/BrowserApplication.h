#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app/AppPaths.h"
#include "core/app/MainQueue.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/Profile.h"
#include "core/model/Published.h"
#include "core/model/SavedWindow.h"
#include "core/model/SessionWriter.h"
#include "core/model/Uuid.h"

namespace mirl {

class BackgroundQueue;
class BrowserWindowState;
class Clock;
class Keychain;
class ProfileRuntime;
class UserDefaults;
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
    AppPaths paths;
};

// The one application-wide model: profiles, preferences, the window states, one runtime per
// profile and the services every window shares. Lives on the main thread for the whole run.
class BrowserApplication {
public:
    struct Options {
        // The data folder; none means "mirl" in the user's data folder.
        std::optional<std::filesystem::path> directory;
    };

    explicit BrowserApplication(BrowserEnvironment environment, Options options = {});
    ~BrowserApplication();

    BrowserApplication(const BrowserApplication&) = delete;
    BrowserApplication& operator=(const BrowserApplication&) = delete;

    const BrowserEnvironment& environment() const { return environment_; }

    // Fires before any published property of the application changes.
    sigc::signal<void()> objectWillChange;

    Published<std::vector<Profile>> profiles{objectWillChange, {}};
    Published<bool> ready{objectWillChange, false};
    Published<bool> onboardingVisible{objectWillChange, false};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    Published<std::vector<std::shared_ptr<BrowserWindowState>>> windows{objectWillChange, {}};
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

    // ---- windows ----

    std::vector<SavedWindow> restoredWindows;
    bool didCreateWindow = false;
    std::set<Uuid> pendingProfileDeletions;

    // The first windows of a launch: the saved windows again (unless restoring is switched
    // off), or one new window.
    const std::vector<std::shared_ptr<BrowserWindowState>>& makeInitialWindows();
    // Makes a window state, appends it to `windows` and, when `activate` is set and the
    // application is ready, restores the live tabs of its selected profile.
    std::shared_ptr<BrowserWindowState> openWindow(std::optional<Uuid> profileID,
                                                   std::optional<SavedWindow> restoring, bool activate);

    // ---- saving ----

    // The snapshot that a save writes; none when no regular profile exists.
    std::optional<BrowserSnapshot> makeSnapshot() const;
    // Coalesces changes for 0.3 seconds, then encodes and writes off the main thread.
    void scheduleSave();
    bool savePending() const { return saveTask_.has_value(); }
    // Writes at once on the main thread; throws the encoder's or the file system's error.
    void saveSessionNow();
    // Reports a failed save in the application and in the focused (else first) window.
    void reportSaveFailure(const std::string& description);

    std::filesystem::path sessionFile() const { return directory_ / "session.json"; }
    // Shared with the background writes, which may finish after the application is gone.
    const std::shared_ptr<SessionWriter> sessionWriter = std::make_shared<SessionWriter>();

private:
    void preferencesDidChange(const BrowserPreferences& old);
    void runDebouncedSave();

    BrowserEnvironment environment_;
    std::filesystem::path directory_;
    Uuid browsingSessionID_ = Uuid::make();
    Published<BrowserPreferences> preferences_{objectWillChange, BrowserPreferences{}};
    std::map<Uuid, std::unique_ptr<ProfileRuntime>> runtimes_;
    std::optional<MainQueue::TaskID> saveTask_;
    // Lets work that was queued for later find out that the application has gone.
    std::shared_ptr<BrowserApplication*> alive_ = std::make_shared<BrowserApplication*>(this);
};

// The two profiles a new installation starts with.
std::vector<Profile> makeDefaultProfiles();

}  // namespace mirl
