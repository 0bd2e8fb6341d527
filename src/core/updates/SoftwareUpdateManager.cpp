/*
 * Connects an updater to the saved settings, the main queue and the program's alert. The manager
 * builds a driver and an updater around it, and answers the updater's questions as its delegate.
 * Before the driver lets an installation go ahead it reads the feed again; when a newer version
 * has appeared, it sets refreshAfterSession and answers skip. The updater then ends its cycle, and
 * didFinishUpdateCycle queues a new check. Work that must wait for the updater to return is posted
 * through lifetime guards, since its owner may be gone by then.
 */
#include "core/updates/SoftwareUpdateManager.h"

#include <stdexcept>

#include "core/base/ExceptionText.h"
#include "core/base/UserDefaults.h"
#include "core/network/AssetTransfer.h"
#include "core/updates/UpdateInstallationState.h"

namespace mirl {

namespace {

using Manager = Lifetime<SoftwareUpdateManager>;

// Not owned. The destructor clears it only when it still points to the manager being destroyed, so
// a manager set later stays registered.
SoftwareUpdateManager* sharedManager = nullptr;

bool supportsChecks(const SoftwareUpdateManager::Services& services) {
    return supportsUpdateChecks(services.bundleIdentifier, services.configuration);
}

}  // namespace

// Both flags are declared before services_, so they are initialised from the parameter before it
// is moved from. Moving their declarations below services_ would make them read an emptied object.
SoftwareUpdateManager::SoftwareUpdateManager(Services services)
    : enabled(supportsChecks(services)),
      supportsUpdateChecks(supportsChecks(services)),
      services_(std::move(services)) {
    if (services_.defaults) {
        // The stored values go straight into the published fields, not through the setters, so
        // loading writes nothing back to the defaults. With nothing stored, checking is on and
        // installing is off.
        automaticallyChecks_.set(
            services_.defaults->boolValue(automaticallyChecksForUpdatesKey).value_or(true));
        automaticallyInstalls_.set(
            services_.defaults->boolValue(automaticallyInstallsUpdatesKey).value_or(false));
    }
    configureUpdater();
}

SoftwareUpdateManager* SoftwareUpdateManager::shared() { return sharedManager; }

void SoftwareUpdateManager::setShared(SoftwareUpdateManager* manager) { sharedManager = manager; }

SoftwareUpdateManager::~SoftwareUpdateManager() {
    if (sharedManager == this) sharedManager = nullptr;
    // Ended before anything is torn down, so that guarded work still waiting in the queue no
    // longer reaches this manager.
    lifetime_.end();
    // The updater's callbacks reach the driver; it goes first.
    updater_.reset();
}

// The driver is made first because the updater keeps a reference to it. The driver gets the
// manager only as a weak pointer, so it has to look the manager up before each use.
void SoftwareUpdateManager::configureUpdater() {
    if (!supportsUpdateChecks || !services_.makeUpdater || !services_.standardDriver) return;
    clearSkippedVersions();
    userDriver_ = std::make_unique<MirlUpdateUserDriver>(*services_.standardDriver);
    userDriver_->manager = lifetime_.weak();
    userDriver_->showUpdateAlert = services_.showUpdateAlert;
    userDriver_->queue = services_.queue;
    updater_ = services_.makeUpdater(services_.configuration, *userDriver_, *this);
    if (!updater_) return;
    // These values are set before the subscriptions below exist, so they are not mirrored back one
    // by one. The interval is one hour and has to be in place before start(), which uses it to
    // schedule the first background check.
    if (enabled) {
        updater_->automaticallyChecksForUpdates.set(automaticallyChecks_.get());
        updater_->automaticallyDownloadsUpdates.set(automaticallyInstalls_.get());
        updater_->updateCheckInterval = std::chrono::seconds(3600);
    }
    // The subscriptions end with the updater, which the manager owns.
    // The updater's settings come back on the main queue, after both have settled.
    auto mirrorSettings = [this] {
        // Reading the values later matters when one setting pulls the other along. Turning
        // installation on while checks are off first sets the updater's check setting; at that
        // moment its download setting is still false, and mirroring at once would switch
        // installation off again. When the posted work runs, both are true.
        services_.queue->post(lifetime_.guard([](SoftwareUpdateManager& self) {
            if (!self.updater_ || !self.enabled) return;
            self.setAutomaticallyChecksForUpdates(self.updater_->automaticallyChecksForUpdates.get());
            self.setAutomaticallyInstallsUpdates(self.updater_->automaticallyDownloadsUpdates.get());
        }));
    };
    updater_->automaticallyChecksForUpdates.changed().connect(mirrorSettings);
    updater_->automaticallyDownloadsUpdates.changed().connect(mirrorSettings);
    mirrorSettings();
    auto mirrorCanCheck = [this] {
        services_.queue->post(lifetime_.guard([](SoftwareUpdateManager& self) {
            if (self.updater_) self.canCheckForUpdates.setIfChanged(self.updater_->canCheckForUpdates.get());
        }));
    };
    updater_->canCheckForUpdates.changed().connect(mirrorCanCheck);
    mirrorCanCheck();
}

// The value is stored before the other setter is called, and the two calls cannot loop: turning
// checks off turns installation off, which calls nothing back. With both on, passing false saves
// both as false and updates the updater's download setting before its check setting.
void SoftwareUpdateManager::setAutomaticallyChecksForUpdates(bool value) {
    if (automaticallyChecks_.get() == value) return;
    automaticallyChecks_.set(value);
    if (services_.defaults) services_.defaults->setBool(automaticallyChecksForUpdatesKey, value);
    if (!value) setAutomaticallyInstallsUpdates(false);
    if (enabled && updater_) updater_->automaticallyChecksForUpdates.setIfChanged(automaticallyChecks_.get());
}

// Only true reaches the other setter, where true has no further effect on installation. Turning
// installation off therefore leaves automatic checks as they were.
void SoftwareUpdateManager::setAutomaticallyInstallsUpdates(bool value) {
    if (automaticallyInstalls_.get() == value) return;
    automaticallyInstalls_.set(value);
    if (services_.defaults) services_.defaults->setBool(automaticallyInstallsUpdatesKey, value);
    if (value) setAutomaticallyChecksForUpdates(true);
    if (enabled && updater_)
        updater_->automaticallyDownloadsUpdates.setIfChanged(automaticallyInstalls_.get());
}

// started_ is set only once the updater has started, so a call made before the terms are accepted,
// or one whose start throws, can be repeated later. checkForUpdates relies on this and calls
// start() each time.
void SoftwareUpdateManager::start() {
    if (!supportsUpdateChecks || started_ || !services_.termsAccepted()) return;
    if (updater_) {
        try {
            updater_->start();
        } catch (const std::exception&) {
            canCheckForUpdates.setIfChanged(false);
            return;
        }
    }
    started_ = true;
    // The updater's own timer first fires after a full interval, so this check covers the time
    // right after the start.
    if (enabled && updater_ && updater_->automaticallyChecksForUpdates.get())
        updater_->checkForUpdatesInBackground();
}

// A running cycle keeps the updater's canCheckForUpdates false, so a second request stops before
// it moves focus or touches the skipped versions.
void SoftwareUpdateManager::checkForUpdates() {
    if (!supportsUpdateChecks) return;
    start();
    if (!updater_ || !updater_->canCheckForUpdates.get()) return;
    // Recorded before the application is activated and the check opens its window, while the key
    // window is still the one the user came from.
    services_.recordReturnWindow();
    services_.activateApplication();
    clearSkippedVersions();
    updater_->checkForUpdates();
    // Posted so that the call comes after checkForUpdates has returned and had its chance to show
    // the window.
    services_.queue->post(
        lifetime_.guard([](SoftwareUpdateManager& self) { self.services_.bringUpdateWindowForward(); }));
}

void SoftwareUpdateManager::clearSkippedVersions() {
    if (!services_.defaults) return;
    for (const char* key : skippedVersionKeys) services_.defaults->remove(key);
}

void SoftwareUpdateManager::feedOffersNewerVersion(const UpdateItem& item,
                                                   std::function<void(std::exception_ptr, bool)> completion) {
    // Without a feed the completion runs before this method returns, so callers must be ready for
    // an immediate answer.
    const auto* feed = updater_ ? &updater_->feedURL() : nullptr;
    if (!feed || !*feed || !services_.fetchFeed) {
        completion(std::make_exception_ptr(URLError(URLError::Code::badURL, "bad URL")), false);
        return;
    }
    auto current = item.version.value_or("");
    // The closure copies the version, the system version and the completion and does not capture
    // the manager, so an answer can still be delivered after the manager has gone. An item without
    // a version is compared as an empty string.
    services_.fetchFeed(**feed,
                        [current, system = services_.systemVersion, completion = std::move(completion)](
                            std::exception_ptr error, std::string body) {
                            if (error) return completion(error, false);
                            bool newer = false;
                            try {
                                // The namespace is spelled out because the method of the same name
                                // would otherwise hide the free function.
                                newer = mirl::feedOffersNewerVersion(parseUpdateFeed(body), current, system);
                            } catch (...) {
                                return completion(std::current_exception(), false);
                            }
                            completion(nullptr, newer);
                        });
}

// No value lets the check run. The updater turns a returned text into the error of a cycle that
// ends without opening a session.
std::optional<std::string> SoftwareUpdateManager::mayPerformUpdateCheck(UpdateCheckKind kind) {
    if (kind == UpdateCheckKind::userInitiated || enabled) return std::nullopt;
    return "development builds only support manual update checks";
}

// The updater saves a skipped version just before it ends a cycle, so clearing here keeps a skip
// from outlasting its cycle when both use the same defaults.
void SoftwareUpdateManager::didFinishUpdateCycle(UpdateCheckKind, std::exception_ptr) {
    clearSkippedVersions();
    if (!refreshAfterSession) return;
    bool userInitiated = *refreshAfterSession;
    // Taken out before the new check is queued, so that one stale offer leads to one refresh and
    // the end of the next cycle does not start another.
    refreshAfterSession.reset();
    services_.queue->post(lifetime_.guard([userInitiated](SoftwareUpdateManager& self) {
        if (userInitiated)
            self.checkForUpdates();
        else if (self.updater_)
            self.updater_->checkForUpdatesInBackground();
    }));
}

void SoftwareUpdateManager::didNotFindUpdate() { availableVersion.set(std::nullopt); }

void SoftwareUpdateManager::willShowUpdate(const UpdateItem& item, UpdateState state) {
    // The version is copied because the item belongs to the updater's session, which may have
    // ended when this runs. The second post lets the driver, which the updater calls right after
    // this method, queue its own work before the window is brought forward.
    services_.queue->post(
        lifetime_.guard([version = item.displayVersion, state](SoftwareUpdateManager& self) {
            self.availableVersion.set(version);
            if (state.userInitiated)
                self.services_.queue->post(self.lifetime_.guard(
                    [](SoftwareUpdateManager& manager) { manager.services_.bringUpdateWindowForward(); }));
        }));
}

void SoftwareUpdateManager::willInstallUpdate(const UpdateItem&) { UpdateInstallationState::shared().set(); }

// The request to end is posted, since the updater still has to finish its cycle after this call
// returns.
void SoftwareUpdateManager::willRelaunchApplication() {
    UpdateInstallationState::shared().set();
    services_.queue->post(lifetime_.guard([](SoftwareUpdateManager& self) { self.services_.terminate(); }));
}

// A background offer that is not downloaded yet is dismissed at once, and its version stays
// published for the interface. A downloaded one goes on to the second feed read, but it ends in a
// dismissal or a skip and not in an alert.
void MirlUpdateUserDriver::showUpdateFound(const UpdateItem& item, UpdateState state, Reply reply) {
    offeredItem = item;
    if (auto* owner = Manager::get(manager)) owner->availableVersion.set(item.displayVersion);
    if (!state.userInitiated && state.stage != UpdateStage::downloaded) return reply(UpdateChoice::dismiss);
    queue->post([this, weak = lifetime_.weak(), item, state, reply]() mutable {
        auto* owner = Manager::get(manager);
        if (!Lifetime<MirlUpdateUserDriver>::get(weak) || !owner) return reply(UpdateChoice::dismiss);
        owner->feedOffersNewerVersion(item, [this, weak, item, state, reply](std::exception_ptr error,
                                                                             bool newer) {
            if (!Lifetime<MirlUpdateUserDriver>::get(weak)) return reply(UpdateChoice::dismiss);
            if (error)
                return standard_.showError(exceptionText(error), [reply] { reply(UpdateChoice::dismiss); });
            if (newer) {
                if (auto* owner = Manager::get(manager)) {
                    owner->availableVersion.set(std::nullopt);
                    // Must be set before the reply, because the reply runs through the updater to
                    // didFinishUpdateCycle, which reads it. False is a value too: it asks for a
                    // background refresh, whereas an empty optional asks for none.
                    owner->refreshAfterSession = state.userInitiated;
                }
                return reply(UpdateChoice::skip);
            }
            // Closes the standard status window before the program's own alert takes its place.
            standard_.dismissUpdateInstallation();
            if (!state.userInitiated) return reply(UpdateChoice::dismiss);
            showUpdateAlert(item.displayVersion, state.stage != UpdateStage::notDownloaded,
                            [this, weak, item, state, reply](UpdateAlertResult result) {
                                if (!Lifetime<MirlUpdateUserDriver>::get(weak))
                                    return reply(UpdateChoice::dismiss);
                                alertAnswered(item, state, result, reply);
                            });
        });
    });
}

// An alert can stay open for a long time, so the feed is read once more after the user chose to
// install. Postponing answers dismiss, except at the installing stage, where it answers skip.
void MirlUpdateUserDriver::alertAnswered(const UpdateItem& item, UpdateState state, UpdateAlertResult result,
                                         Reply reply) {
    if (result == UpdateAlertResult::later)
        return reply(state.stage == UpdateStage::installing ? UpdateChoice::skip : UpdateChoice::dismiss);
    auto* owner = Manager::get(manager);
    if (!owner) return reply(UpdateChoice::dismiss);
    owner->feedOffersNewerVersion(
        item, [this, weak = lifetime_.weak(), reply](std::exception_ptr error, bool newer) {
            if (!Lifetime<MirlUpdateUserDriver>::get(weak)) return reply(UpdateChoice::dismiss);
            if (error)
                return standard_.showError(exceptionText(error), [reply] { reply(UpdateChoice::dismiss); });
            if (!newer) return reply(UpdateChoice::install);
            if (auto* owner = Manager::get(manager)) {
                owner->availableVersion.set(std::nullopt);
                // True whatever started the cycle: the user has just asked to install, so the
                // refresh runs as a check of their own and can show the newer offer.
                owner->refreshAfterSession = true;
            }
            reply(UpdateChoice::skip);
        });
}

// The updater asks this after a download the user agreed to. Each path answers either install or
// skip; a lost driver, a failed feed read, a newer version and a postponed alert all give skip,
// which ends the updater's cycle.
void MirlUpdateUserDriver::showReadyToInstall(Reply reply) {
    queue->post([this, weak = lifetime_.weak(), reply]() mutable {
        if (!Lifetime<MirlUpdateUserDriver>::get(weak)) return reply(UpdateChoice::skip);
        auto ask = [this, reply] {
            standard_.dismissUpdateInstallation();
            auto* owner = Manager::get(manager);
            std::string version = owner ? owner->availableVersion.get().value_or("") : "";
            showUpdateAlert(version, true, [reply](UpdateAlertResult result) {
                reply(result == UpdateAlertResult::install ? UpdateChoice::install : UpdateChoice::skip);
            });
        };
        auto* owner = Manager::get(manager);
        // With no remembered offer or no manager there is nothing to compare with the feed, so the
        // user is asked directly.
        if (!offeredItem || !owner) return ask();
        owner->feedOffersNewerVersion(
            *offeredItem, [this, weak, reply, ask](std::exception_ptr error, bool newer) {
                if (!Lifetime<MirlUpdateUserDriver>::get(weak)) return reply(UpdateChoice::skip);
                if (error)
                    return standard_.showError(exceptionText(error), [reply] { reply(UpdateChoice::skip); });
                if (newer) {
                    if (auto* owner = Manager::get(manager)) {
                        owner->availableVersion.set(std::nullopt);
                        owner->refreshAfterSession = true;
                    }
                    return reply(UpdateChoice::skip);
                }
                ask();
            });
    });
}

// For version 2.0 that is not downloaded, the message is "mirl 2.0 is available" and the button
// says "install"; once it is ready, the button says "install and relaunch". The notice for
// package-managed copies reuses the message alone.
UpdateAlertText updateAlertText(const std::string& version, bool ready) {
    return {"mirl " + version + " is available",
            ready ? "install the update and reopen mirl." : "install the latest update when you’re ready.",
            ready ? "install and relaunch" : "install", "remind me later"};
}

}  // namespace mirl
