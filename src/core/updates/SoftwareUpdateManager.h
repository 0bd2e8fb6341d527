#pragma once

#include <sigc++/signal.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/updates/SoftwareUpdater.h"
#include "core/updates/UpdateSettings.h"

namespace mirl {

class MirlUpdateUserDriver;
class UserDefaults;

enum class UpdateAlertResult { install, later };

// The one owner of the updater: configures and starts it once the terms are accepted, runs
// user-initiated checks, mirrors its state for the interface, keeps the two automatic
// settings and answers the updater's questions. Only the ordinary edition with a feed and a
// key has an updater; otherwise every operation does nothing.
class SoftwareUpdateManager final : public UpdaterDelegate {
public:
    struct Services {
        MainQueue* queue = nullptr;
        UserDefaults* defaults = nullptr;
        std::string bundleIdentifier;
        UpdateConfiguration configuration;
        std::string systemVersion;
        std::function<bool()> termsAccepted = [] { return false; };
        // Makes the updater with the services the program gives it.
        std::function<std::unique_ptr<SoftwareUpdater>(const UpdateConfiguration&, UpdateUserDriver&,
                                                       UpdaterDelegate&)>
            makeUpdater;
        // The updater's standard interface: the status window.
        UpdateUserDriver* standardDriver = nullptr;
        // Reads the feed, as the updater does (fetchUpdateFeed).
        std::function<void(const Url&, SoftwareUpdater::FeedCompletion)> fetchFeed;
        // Remembers the key window, where focus returns when the update window closes.
        std::function<void()> recordReturnWindow = [] {};
        std::function<void()> activateApplication = [] {};
        std::function<void()> bringUpdateWindowForward = [] {};
        // Shows the update alert and answers once.
        std::function<void(const std::string& version, bool ready, std::function<void(UpdateAlertResult)>)>
            showUpdateAlert;
        // Asks the application to end.
        std::function<void()> terminate = [] {};
    };

    explicit SoftwareUpdateManager(Services services);
    ~SoftwareUpdateManager() override;

    // The program's manager, which the menus, the About window, the settings and the reminder
    // reach; none until the program made it, and none again once it has gone.
    static SoftwareUpdateManager* shared();
    static void setShared(SoftwareUpdateManager* manager);

    sigc::signal<void()> objectWillChange;
    Published<bool> canCheckForUpdates{objectWillChange, false};
    Published<std::optional<std::string>> availableVersion{objectWillChange, std::nullopt};
    const Published<bool>& automaticallyChecksForUpdates() const { return automaticallyChecks_; }
    const Published<bool>& automaticallyInstallsUpdates() const { return automaticallyInstalls_; }
    // Assignments with the change rules: installing automatically implies checking automatically,
    // and no automatic checks means no automatic installation.
    void setAutomaticallyChecksForUpdates(bool value);
    void setAutomaticallyInstallsUpdates(bool value);

    const bool enabled;
    const bool supportsUpdateChecks;
    bool started() const { return started_; }
    // Set by the user driver after skipping a stale offer: the end of the cycle checks again,
    // user-initiated when true.
    std::optional<bool> refreshAfterSession;

    void start();
    void checkForUpdates();
    void clearSkippedVersions();
    // Whether the feed lists an eligible item newer than `item`; fails as the feed read does,
    // or with URLError badURL when there is no feed.
    void feedOffersNewerVersion(const UpdateItem& item,
                                std::function<void(std::exception_ptr, bool)> completion);

    SoftwareUpdater* updater() const { return updater_.get(); }
    MirlUpdateUserDriver* userDriver() const { return userDriver_.get(); }
    const Services& services() const { return services_; }

    // The updater's questions.
    std::optional<std::string> mayPerformUpdateCheck(UpdateCheckKind kind) override;
    void didFinishUpdateCycle(UpdateCheckKind kind, std::exception_ptr error) override;
    void didNotFindUpdate() override;
    void willShowUpdate(const UpdateItem& item, UpdateState state) override;
    void willInstallUpdate(const UpdateItem& item) override;
    void willRelaunchApplication() override;

    std::weak_ptr<SoftwareUpdateManager*> weak() const { return lifetime_.weak(); }

private:
    void configureUpdater();

    Services services_;
    Published<bool> automaticallyChecks_{objectWillChange, true};
    Published<bool> automaticallyInstalls_{objectWillChange, false};
    bool started_ = false;
    std::unique_ptr<MirlUpdateUserDriver> userDriver_;
    std::unique_ptr<SoftwareUpdater> updater_;
    Lifetime<SoftwareUpdateManager> lifetime_{this};
};

// The program's answers to two questions of the standard driver: before an offered update is
// installed the feed is read again, a stale offer is skipped (and a fresh check follows), and a
// user who asked gets the program's own alert; background offers never interrupt.
class MirlUpdateUserDriver final : public UpdateUserDriver {
public:
    explicit MirlUpdateUserDriver(UpdateUserDriver& standard) : standard_(standard) {}

    std::weak_ptr<SoftwareUpdateManager*> manager;
    std::optional<UpdateItem> offeredItem;
    // The program's alert, which works without a manager.
    std::function<void(const std::string& version, bool ready, std::function<void(UpdateAlertResult)>)>
        showUpdateAlert;
    // Where the answers' work waits its turn.
    MainQueue* queue = nullptr;

    void showUpdateFound(const UpdateItem& item, UpdateState state, Reply reply) override;
    void showReadyToInstall(Reply reply) override;

    void showChecking() override { standard_.showChecking(); }
    void showUpToDate(std::function<void()> acknowledged) override {
        standard_.showUpToDate(std::move(acknowledged));
    }
    void showError(const std::string& message, std::function<void()> acknowledged) override {
        standard_.showError(message, std::move(acknowledged));
    }
    void showDownloadProgress(std::int64_t received, std::int64_t expected) override {
        standard_.showDownloadProgress(received, expected);
    }
    void showInstalling() override { standard_.showInstalling(); }
    void showPackageManaged(const std::string& title, const std::string& message) override {
        standard_.showPackageManaged(title, message);
    }
    void dismissUpdateInstallation() override { standard_.dismissUpdateInstallation(); }

private:
    void alertAnswered(const UpdateItem& item, UpdateState state, UpdateAlertResult result, Reply reply);

    UpdateUserDriver& standard_;
    Lifetime<MirlUpdateUserDriver> lifetime_{this};
};

// The alert's texts.
struct UpdateAlertText {
    std::string message;
    std::string informative;
    std::string installButton;
    std::string laterButton;
};
UpdateAlertText updateAlertText(const std::string& version, bool ready);

}  // namespace mirl
