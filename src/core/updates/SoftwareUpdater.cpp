/*
 * Runs update cycles one at a time, from reading the feed through the offer, download and
 * signature check to the installation. session_ holds the state of the running cycle, and
 * generation_ changes whenever one begins or ends, so that answers meant for an earlier cycle are
 * dropped. The driver shows each stage and returns the user's choice, while the delegate is told
 * of the outcome. Cycles that got as far as a session finish in endCycle, and start() must have
 * succeeded before a check can begin.
 */
#include "core/updates/SoftwareUpdater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "core/base/ExceptionText.h"
#include "core/base/UserDefaults.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/updates/UpdateArchive.h"
#include "core/updates/UpdateSettings.h"
#include "core/updates/UpdateSignature.h"

namespace mirl {

namespace {

// The archive's file name in the cache: fixed, with the kind of file the address ends with, so
// that the desktop opens a package as one; nothing of the feed's text reaches the path.
std::string archiveFileName(const std::string& url) {
    auto parsed = Url::parse(url);
    std::string_view path = parsed ? std::string_view(parsed->path()) : std::string_view();
    // A path ending in "/mirl-2.0.tar.gz" gives "mirl-update.tar.gz". An address that doesn't
    // parse, or one with another ending, gives plain "mirl-update".
    for (const char* extension : {".deb", ".tar.gz", ".tar.xz", ".tar.zst", ".tar.bz2", ".tgz", ".tar"})
        if (path.ends_with(extension)) return std::string("mirl-update") + extension;
    return "mirl-update";
}

// What a copy that a package manager owns tells of an available update: only the feed was read.
void showPackageManagedUpdate(UpdateUserDriver& driver, const UpdateItem& item) {
    driver.showPackageManaged(updateAlertText(item.displayVersion, false).message,
                              "mirl is managed by your package manager. update it there.");
}

std::exception_ptr installError(const std::string& message) {
    return std::make_exception_ptr(UpdateInstallError(message));
}

}  // namespace

SoftwareUpdater::SoftwareUpdater(Services services, UpdateUserDriver& driver, UpdaterDelegate& delegate)
    : services_(std::move(services)), driver_(driver), delegate_(delegate) {
    if (!services_.download)
        services_.download = [queue = services_.queue](auto request, auto progress, auto done) {
            return UpdateDownload::start(std::move(request), *queue, std::move(progress), std::move(done));
        };
    // The setting controls only the timer: switching it off cancels the pending check but leaves a
    // running cycle alone.
    automaticallyChecksForUpdates.changed().connect([this] {
        if (automaticallyChecksForUpdates.get())
            scheduleBackgroundCheck();
        else if (scheduled_)
            services_.queue->cancel(*scheduled_), scheduled_.reset();
    });
}

// The lifetime ends before the timer and the download are cancelled, so a callback set off by the
// cancelling no longer enters this object.
SoftwareUpdater::~SoftwareUpdater() {
    lifetime_.end();
    if (scheduled_) services_.queue->cancel(*scheduled_);
    if (session_ && session_->download) session_->download->cancel();
}

// The feed and the key are checked before started_ is set, so a start that throws leaves the
// updater stopped and may be tried again.
void SoftwareUpdater::start() {
    if (started_) return;
    if (!services_.feedURL || !isValidUpdatePublicKey(services_.publicKey))
        throw std::runtime_error("the updater has no feed or no key");
    started_ = true;
    canCheckForUpdates.setIfChanged(!session_);
    scheduleBackgroundCheck();
}

void SoftwareUpdater::checkForUpdates() {
    if (!started_ || session_) return;
    beginCycle(UpdateCheckKind::userInitiated);
}

void SoftwareUpdater::checkForUpdatesInBackground() {
    if (!started_ || session_) return;
    beginCycle(UpdateCheckKind::background);
}

// The earlier timer is cancelled first, so at most one is pending. When it fires, it forgets its
// own handle, checks, and schedules the next one even if a running cycle made the check do
// nothing.
void SoftwareUpdater::scheduleBackgroundCheck() {
    if (!started_ || !automaticallyChecksForUpdates.get()) return;
    if (scheduled_) services_.queue->cancel(*scheduled_);
    scheduled_ = services_.queue->postAfter(updateCheckInterval, lifetime_.guard([](SoftwareUpdater& self) {
        self.scheduled_.reset();
        self.checkForUpdatesInBackground();
        self.scheduleBackgroundCheck();
    }));
}

// A refused check reports its end to the delegate but opens no session, so canCheckForUpdates and
// the generation stay as they were.
void SoftwareUpdater::beginCycle(UpdateCheckKind kind) {
    if (auto refusal = delegate_.mayPerformUpdateCheck(kind)) {
        auto error = std::make_exception_ptr(std::runtime_error(*refusal));
        delegate_.didFinishUpdateCycle(kind, error);
        return;
    }
    session_ = Session{kind, std::nullopt, {}, nullptr};
    // If the count was 4, this cycle is 5 and its end makes it 6. A feed answer that carries 5 is
    // then ignored, even when another session is already open.
    ++generation_;
    canCheckForUpdates.setIfChanged(false);
    if (kind == UpdateCheckKind::userInitiated) driver_.showChecking();
    auto generation = generation_;
    services_.fetchFeed(
        *services_.feedURL,
        lifetime_.guard([generation](SoftwareUpdater& self, std::exception_ptr error, std::string body) {
            if (generation != self.generation_ || !self.session_) return;
            self.feedArrived(error, body);
        }));
}

// Only background checks ask this, so a check the user starts still offers a skipped version.
bool SoftwareUpdater::isSkipped(const std::string& version) const {
    return services_.defaults && services_.defaults->string(skippedVersionKeys[0]) == version;
}

void SoftwareUpdater::feedArrived(std::exception_ptr error, const std::string& body) {
    if (error) return fail(error);
    std::optional<UpdateItem> item;
    try {
        item =
            newestInstallableUpdate(parseUpdateFeed(body), services_.currentVersion, services_.systemVersion);
    } catch (...) {
        return fail(std::current_exception());
    }
    bool userInitiated = session_->kind == UpdateCheckKind::userInitiated;
    if (!item || (!userInitiated && isSkipped(*item->version))) {
        // A skipped version is reported like no update at all, so the delegate also withdraws a
        // version it published earlier.
        delegate_.didNotFindUpdate();
        if (!userInitiated) return endCycle(nullptr);
        // The session stays open until the user acknowledges the message, so no other check can
        // begin in the meantime.
        driver_.showUpToDate(lifetime_.guard([](SoftwareUpdater& self) { self.endCycle(nullptr); }));
        return;
    }
    session_->item = std::move(item);
    // A copy that a package manager or the build owns is never replaced here: the user learns of
    // the version and where it comes from, and nothing offers to install it.
    if (services_.installer && services_.installer->mode() != UpdateInstallMode::selfInstall) {
        delegate_.willShowUpdate(*session_->item, {userInitiated, UpdateStage::notDownloaded});
        if (userInitiated) showPackageManagedUpdate(driver_, *session_->item);
        return endCycle(nullptr);
    }
    // A background check with automatic downloads fetches and verifies the archive before it
    // offers anything, and presents the item as downloaded. Other checks present it first and
    // download only on request.
    bool downloadFirst = !userInitiated && automaticallyDownloadsUpdates.get() && services_.installer &&
                         services_.installer->mode() == UpdateInstallMode::selfInstall;
    if (downloadFirst)
        downloadAndVerify(
            lifetime_.guard([](SoftwareUpdater& self) { self.present(UpdateStage::downloaded); }));
    else
        present(UpdateStage::notDownloaded);
}

// The delegate hears of the offer before the driver does, so its version is on the way to the
// interface when the driver starts asking.
void SoftwareUpdater::present(UpdateStage stage) {
    UpdateState state{session_->kind == UpdateCheckKind::userInitiated, stage};
    delegate_.willShowUpdate(*session_->item, state);
    auto generation = generation_;
    driver_.showUpdateFound(*session_->item, state,
                            lifetime_.guard([generation, stage](SoftwareUpdater& self, UpdateChoice choice) {
                                if (generation != self.generation_ || !self.session_) return;
                                self.choiceMade(stage, choice);
                            }));
}

void SoftwareUpdater::choiceMade(UpdateStage stage, UpdateChoice choice) {
    switch (choice) {
        case UpdateChoice::install:
            // An item that isn't downloaded yet goes through a second question, readyToInstall,
            // once its archive is verified. A later stage has its archive already and is installed
            // directly.
            if (stage == UpdateStage::notDownloaded)
                downloadAndVerify(lifetime_.guard([](SoftwareUpdater& self) { self.readyToInstall(); }));
            else
                installNow();
            return;
        case UpdateChoice::skip:
            if (services_.defaults)
                services_.defaults->setString(skippedVersionKeys[0], *session_->item->version);
            return endCycle(nullptr);
        case UpdateChoice::dismiss:
            return endCycle(nullptr);
    }
}

// Requires a session whose item has an enclosure with a length and a signature. The continuation
// runs only after the signature has been verified; other outcomes go to fail or are dropped with
// their cycle.
void SoftwareUpdater::downloadAndVerify(std::function<void()> then) {
    const UpdateEnclosure& enclosure = *session_->item->enclosure;
    std::error_code ignored;
    // Mode 0700 keeps the folder to its owner, because the archive is read a second time after its
    // signature was checked, when the installer unpacks it.
    std::filesystem::create_directories(services_.cacheFolder, ignored);
    ::chmod(services_.cacheFolder.c_str(), 0700);
    session_->archive = services_.cacheFolder / archiveFileName(enclosure.url);
    // A leftover of an earlier cycle; the download makes its file anew.
    ::unlink(session_->archive.c_str());
    UpdateDownload::Request request{enclosure.url, *enclosure.length, session_->archive};
    auto generation = generation_;
    auto progress =
        lifetime_.guard([generation](SoftwareUpdater& self, std::int64_t received, std::int64_t expected) {
            if (generation == self.generation_ && self.session_)
                self.driver_.showDownloadProgress(received, expected);
        });
    auto done = lifetime_.guard(
        [generation, then = std::move(then)](SoftwareUpdater& self, std::exception_ptr error) {
            if (generation != self.generation_ || !self.session_) return;
            // The finished download is released first, so that endCycle doesn't try to cancel it.
            self.session_->download.reset();
            if (error) return self.fail(error);
            const auto& item = *self.session_->item;
            // The last progress report may have given way to the completion.
            self.driver_.showDownloadProgress(*item.enclosure->length, *item.enclosure->length);
            if (!verifyUpdateFileSignature(self.session_->archive, *item.enclosure->edSignature,
                                           self.services_.publicKey)) {
                ::unlink(self.session_->archive.c_str());
                return self.fail(installError("the update’s signature isn’t valid, so it wasn’t installed"));
            }
            then();
        });
    driver_.showDownloadProgress(0, *enclosure.length);
    session_->download = services_.download(std::move(request), std::move(progress), std::move(done));
}

// Only install continues the cycle. Skip saves the version before ending it, and dismiss ends it
// without saving.
void SoftwareUpdater::readyToInstall() {
    auto generation = generation_;
    driver_.showReadyToInstall(lifetime_.guard([generation](SoftwareUpdater& self, UpdateChoice choice) {
        if (generation != self.generation_ || !self.session_) return;
        if (choice == UpdateChoice::install) return self.installNow();
        if (choice == UpdateChoice::skip && self.services_.defaults)
            self.services_.defaults->setString(skippedVersionKeys[0], *self.session_->item->version);
        self.endCycle(nullptr);
    }));
}

// For a self-install the driver and the delegate are told before install() runs, because that call
// does the whole replacement before it returns.
void SoftwareUpdater::installNow() {
    const UpdateItem item = *session_->item;
    if (!services_.installer) return fail(installError("this copy of mirl can’t be updated"));
    bool selfInstall = services_.installer->mode() == UpdateInstallMode::selfInstall;
    if (selfInstall) {
        driver_.showInstalling();
        delegate_.willInstallUpdate(item);
    }
    try {
        services_.installer->install(session_->archive, item);
    } catch (...) {
        return fail(std::current_exception());
    }
    // On this path the archive is left in the cache, since the package was only handed over and
    // may still have to be read.
    if (!selfInstall) {
        showPackageManagedUpdate(driver_, item);
        return endCycle(nullptr);
    }
    ::unlink(session_->archive.c_str());
    // The program to relaunch is recorded before the delegate is told, because the delegate's
    // answer is to ask the application to end.
    services_.installer->relaunchAfterExit();
    delegate_.willRelaunchApplication();
    endCycle(nullptr);
}

// The archive path is empty until a download begins, so earlier failures have no file to remove. A
// background failure ends the cycle silently, while one the user started stays open until the
// error is acknowledged.
void SoftwareUpdater::fail(std::exception_ptr error) {
    if (session_ && !session_->archive.empty()) ::unlink(session_->archive.c_str());
    bool userInitiated = session_ && session_->kind == UpdateCheckKind::userInitiated;
    if (!userInitiated) return endCycle(error);
    driver_.showError(exceptionText(error),
                      lifetime_.guard([error](SoftwareUpdater& self) { self.endCycle(error); }));
}

// A second call finds no session and does nothing, so the delegate hears of each session's end
// once.
void SoftwareUpdater::endCycle(std::exception_ptr error) {
    if (!session_) return;
    UpdateCheckKind kind = session_->kind;
    if (session_->download) session_->download->cancel();
    // The session is cleared and the generation moved on before the delegate is called, so the
    // delegate finds the updater ready for a new check. The kind is copied beforehand because it
    // goes with the session.
    session_.reset();
    ++generation_;
    canCheckForUpdates.setIfChanged(started_);
    delegate_.didFinishUpdateCycle(kind, error);
}

}  // namespace mirl
