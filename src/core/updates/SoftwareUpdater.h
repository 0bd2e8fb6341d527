#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/UrlValue.h"
#include "core/updates/UpdateDownload.h"
#include "core/updates/UpdateFeed.h"
#include "core/updates/UpdateInstallFolder.h"

namespace mirl {

class UserDefaults;

enum class UpdateStage { notDownloaded, downloaded, installing };

struct UpdateState {
    bool userInitiated = false;
    UpdateStage stage = UpdateStage::notDownloaded;
};

enum class UpdateChoice { install, dismiss, skip };

enum class UpdateCheckKind { userInitiated, background };

// What the updater shows: the standard interface (the status window) and the two questions a
// program may answer in its own way. Each reply is called exactly once.
class UpdateUserDriver {
public:
    using Reply = std::function<void(UpdateChoice)>;
    virtual ~UpdateUserDriver() = default;

    virtual void showUpdateFound(const UpdateItem& item, UpdateState state, Reply reply) = 0;
    virtual void showReadyToInstall(Reply reply) = 0;

    // A user-initiated check has begun.
    virtual void showChecking() = 0;
    // A user-initiated check found nothing newer.
    virtual void showUpToDate(std::function<void()> acknowledged) = 0;
    virtual void showError(const std::string& message, std::function<void()> acknowledged) = 0;
    virtual void showDownloadProgress(std::int64_t received, std::int64_t expected) = 0;
    virtual void showInstalling() = 0;
    // An update is available but a package manager owns this copy: the user updates it there.
    // `title` says which version is available, `message` where to get it.
    virtual void showPackageManaged(const std::string& title, const std::string& message) = 0;
    // Takes the standard presentation of the offered update away.
    virtual void dismissUpdateInstallation() = 0;
};

// What the updater asks its owner.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // None when a check of this kind may run, else the reason it may not.
    virtual std::optional<std::string> mayPerformUpdateCheck(UpdateCheckKind kind) = 0;
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, std::exception_ptr error) = 0;
    virtual void didNotFindUpdate() = 0;
    // The updater is about to present an offered update.
    virtual void willShowUpdate(const UpdateItem& item, UpdateState state) = 0;
    virtual void willInstallUpdate(const UpdateItem& item) = 0;
    virtual void willRelaunchApplication() = 0;
};

// Puts a verified archive in place.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    virtual UpdateInstallMode mode() const = 0;
    // Self-install: unpacks and swaps the archive in (throws UpdateInstallError, leaving the
    // install as it was). Package-managed: hands the package to the desktop.
    virtual void install(const std::filesystem::path& archive, const UpdateItem& item) = 0;
    // Starts the new copy once the program has ended.
    virtual void relaunchAfterExit() = 0;
};

// Reads the update feed, downloads, verifies and installs updates, and asks its user driver
// and delegate along the way. One update cycle at a time; background checks repeat every
// `updateCheckInterval` while automatic checks are on.
class SoftwareUpdater {
public:
    using FeedCompletion = std::function<void(std::exception_ptr error, std::string body)>;

    struct Services {
        MainQueue* queue = nullptr;
        UserDefaults* defaults = nullptr;
        std::optional<Url> feedURL;
        std::string publicKey;
        // The running program's version and the system's (major.minor.patch).
        std::string currentVersion;
        std::string systemVersion;
        // Reads the feed (at most 4 MiB, no cache, 20 seconds).
        std::function<void(const Url& feed, FeedCompletion completion)> fetchFeed;
        // Downloads an archive; UpdateDownload::start by default.
        std::function<std::shared_ptr<UpdateDownload>(UpdateDownload::Request, UpdateDownload::Progress,
                                                      UpdateDownload::Completion)>
            download;
        UpdateInstaller* installer = nullptr;
        // Where archives are downloaded (made 0700 when missing).
        std::filesystem::path cacheFolder;
    };

    SoftwareUpdater(Services services, UpdateUserDriver& driver, UpdaterDelegate& delegate);
    ~SoftwareUpdater();

    Published<bool> automaticallyChecksForUpdates{true};
    Published<bool> automaticallyDownloadsUpdates{false};
    // False until started and while a cycle runs.
    Published<bool> canCheckForUpdates{false};
    std::chrono::seconds updateCheckInterval{3600};
    const std::optional<Url>& feedURL() const { return services_.feedURL; }

    // Throws std::runtime_error when the updater can't work (no feed or no key).
    void start();
    void checkForUpdates();
    void checkForUpdatesInBackground();

    bool sessionInProgress() const { return session_.has_value(); }

private:
    struct Session {
        UpdateCheckKind kind;
        std::optional<UpdateItem> item;
        std::filesystem::path archive;
        std::shared_ptr<UpdateDownload> download;
    };

    void beginCycle(UpdateCheckKind kind);
    void feedArrived(std::exception_ptr error, const std::string& body);
    void present(UpdateStage stage);
    void choiceMade(UpdateStage stage, UpdateChoice choice);
    void downloadAndVerify(std::function<void()> then);
    void readyToInstall();
    void installNow();
    void fail(std::exception_ptr error);
    void endCycle(std::exception_ptr error);
    void scheduleBackgroundCheck();
    bool isSkipped(const std::string& version) const;

    Services services_;
    UpdateUserDriver& driver_;
    UpdaterDelegate& delegate_;
    bool started_ = false;
    std::optional<Session> session_;
    std::optional<MainQueue::TaskID> scheduled_;
    std::uint64_t generation_ = 0;
    Lifetime<SoftwareUpdater> lifetime_{this};
};

}  // namespace mirl
