/*
 * Assembles the program's update machinery and owns its parts. The constructor gathers the
 * configuration, system version and install folder, then gives the manager a set of callbacks,
 * among them the factory that builds the actual updater. What the updater has to show passes
 * through a driver to a status window that is made on first use. The manager starts on a change of
 * the terms' acceptance, and a relaunch is a separate call once an installer names a program.
 */
#include "gui/updates/ProgramUpdates.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/base/AppPaths.h"
#include "core/onboarding/LegalAcceptance.h"
#include "core/onboarding/LegalDocument.h"
#include "core/ui/AboutVersion.h"
#include "core/updates/FolderUpdateInstaller.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/updates/UpdateFeedFetch.h"
#include "core/updates/UpdateVersion.h"
#include "gui/updates/UpdateStatusWindow.h"
#include "platform/DesktopFiles.h"

namespace mirl {

namespace {

// A file that can't be opened gives an empty string, not an error.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Holds only a reference to its owner, so it can be built in the initializer list before the
// owner's other parts exist. It looks the window up on each call because the window may not have
// been made yet.
class ProgramUpdates::StatusWindowDriver final : public UpdateUserDriver {
public:
    explicit StatusWindowDriver(ProgramUpdates& owner) : owner_(owner) {}
    void showUpdateFound(const UpdateItem& item, UpdateState state, Reply reply) override {
        owner_.window().showUpdateFound(item, state, std::move(reply));
    }
    void showReadyToInstall(Reply reply) override { owner_.window().showReadyToInstall(std::move(reply)); }
    void showChecking() override { owner_.window().showChecking(); }
    void showUpToDate(std::function<void()> done) override { owner_.window().showUpToDate(std::move(done)); }
    void showError(const std::string& message, std::function<void()> done) override {
        owner_.window().showError(message, std::move(done));
    }
    void showDownloadProgress(std::int64_t received, std::int64_t expected) override {
        owner_.window().showDownloadProgress(received, expected);
    }
    void showInstalling() override { owner_.window().showInstalling(); }
    void showPackageManaged(const std::string& title, const std::string& message) override {
        owner_.window().showPackageManaged(title, message);
    }
    void dismissUpdateInstallation() override {
        // Tests the pointer instead of calling `window()`, which would create a window just to
        // dismiss it.
        if (owner_.window_) owner_.window_->dismissUpdateInstallation();
    }

private:
    ProgramUpdates& owner_;
};

UpdateStatusWindow& ProgramUpdates::window() {
    // Later stages of an update reuse this window, so its state carries over from one driver call
    // to the next.
    if (!window_) window_ = std::make_unique<UpdateStatusWindow>();
    return *window_;
}

ProgramUpdates::ProgramUpdates(Glib::RefPtr<Gtk::Application> application, MainQueue& queue,
                               UserDefaults& defaults, const AppPaths& paths, LegalAcceptance& terms,
                               std::function<void()> terminate)
    : driver_(std::make_unique<StatusWindowDriver>(*this)) {
    auto configuration = updateConfiguration(defaults, builtInUpdateConfiguration());
    auto systemVersion = systemVersionText(osReleaseVersionID(fileText("/etc/os-release")));
    // The install folder is decided once here, from the running executable's path and the user's
    // id; the callback opens a package with the desktop's default application.
    installer_ = std::make_unique<FolderUpdateInstaller>(
        decideInstallFolder(installFolderFacts("/proc/self/exe", static_cast<unsigned>(::getuid()))),
        [](const std::filesystem::path& package) { openWithDefaultApplication(package); });

    SoftwareUpdateManager::Services services;
    services.queue = &queue;
    services.defaults = &defaults;
    services.bundleIdentifier = application->get_id();
    services.configuration = configuration;
    services.systemVersion = systemVersion;
    // Reads the value at each call, so terms accepted after construction count. `terms` is held by
    // reference and must outlive the manager.
    services.termsAccepted = [&terms] { return terms.isAccepted.get(); };
    // A plain pointer: the driver stays owned here and has to outlive the manager's use of it.
    services.standardDriver = driver_.get();
    services.fetchFeed = updateFeedFetch(queue);
    services.activateApplication = [application] {
        if (auto* window = application->get_active_window()) window->present();
    };
    services.bringUpdateWindowForward = [this] {
        // With no status window made so far there is nothing to raise, and none is created for it.
        if (window_) window_->bringForward();
    };
    services.showUpdateAlert = [application](const std::string& version, bool ready, auto answer) {
        presentUpdateAlert(application->get_active_window(), version, ready, std::move(answer));
    };
    services.terminate = std::move(terminate);
    // Runs when the manager asks for an updater, not here. The queue, defaults and paths are
    // captured by reference and must still exist then, while the system version is copied because
    // it is a local of this constructor.
    services.makeUpdater = [this, &queue, &defaults, &paths, systemVersion](const UpdateConfiguration& config,
                                                                            UpdateUserDriver& driver,
                                                                            UpdaterDelegate& delegate) {
        SoftwareUpdater::Services updater;
        updater.queue = &queue;
        updater.defaults = &defaults;
        updater.feedURL = config.feedURL;
        updater.publicKey = config.publicKey;
        updater.currentVersion = appShortVersion();
        updater.systemVersion = systemVersion;
        updater.fetchFeed = updateFeedFetch(queue);
        // Borrowed from this object, which later asks the same installer whether there is a
        // program to relaunch.
        updater.installer = installer_.get();
        updater.cacheFolder = paths.programCacheDirectory() / "updates";
        return std::make_unique<SoftwareUpdater>(std::move(updater), driver, delegate);
    };
    manager_ = std::make_unique<SoftwareUpdateManager>(std::move(services));
    SoftwareUpdateManager::setShared(manager_.get());
    // The updater starts once the terms are accepted, at launch or later.
    terms.isAccepted.changed().connect([manager = manager_->weak()] {
        if (auto* updates = Lifetime<SoftwareUpdateManager>::get(manager)) updates->start();
    });
}

ProgramUpdates::~ProgramUpdates() {
    // The manager goes first because its services point at the installer and its callbacks reach
    // the window. The driver is left to the member destruction that follows this body.
    manager_.reset();
    installer_.reset();
    window_.reset();
}

void ProgramUpdates::relaunchIfInstalled(char** argv) {
    // Does nothing unless the installer names a program to start; otherwise that program gets this
    // process's argument list.
    if (!installer_ || !installer_->relaunchProgram()) return;
    relaunchInto(*installer_->relaunchProgram(), argv);
}

}  // namespace mirl
