/*
 * Keeps a journal of this computer's profiles, settings and tabs in step with sealed records on
 * the user's server. A pass runs through syncNow, fetched, takeFetched, send, sent and endPass,
 * and the journal is written to disk before the fetch, before the first send and after every
 * answered save. start checks the account and opens a session; turnOff and fail close it. A pass's
 * callbacks carry the generation id they began with, and one that finds another id in generation_
 * stops there. busy keeps passes from overlapping. A local edit takes a shorter way:
 * noteLocalChanges, scheduleSend, then send without a fetch.
 */
#include "core/sync/ICloudSync.h"

#include <algorithm>

#include "core/base/AtomicFile.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/Text.h"
#include "core/model/BrowserSnapshot.h"
#include "core/sync/SyncSealing.h"

namespace mirl {

namespace {

constexpr const char* offText = "sync is off";
constexpr const char* syncingText = "syncing with your server…";
constexpr const char* upToDateText = "up to date";
constexpr const char* zoneRemovedText =
    "Data on your server was removed. Local data is kept; turn sync on to start again.";
constexpr const char* notConfiguredText =
    "enter your server’s address, user name, password and sync passphrase to use sync";
constexpr const char* restoreFailedText =
    "sync data couldn’t be restored. The file is retained; local browsing still works.";
constexpr const char* rereadFailedText =
    "sync data couldn’t be restored. Reset the local sync cache to retry.";
constexpr const char* cacheResetText = "local sync cache reset. Turn sync on to reconnect to your server.";
constexpr const char* removingText = "removing sync data from your server…";
constexpr const char* removedText =
    "sync data removed from your server. Local profiles, tabs and settings are kept.";
// Conflicts resolved within one pass before the rest waits for the next.
constexpr int sendRounds = 3;
constexpr const char* refusedText =
    "your server refused some changes each time they were sent; local data is retained and they’re sent "
    "again at the next sync";

using Code = CloudDatabaseError::Code;

// Texts that say the changes are queued hold because a failed save leaves its names in
// journal_.dirty, where the next send finds them.
std::string codeText(const CloudDatabaseError& error) {
    switch (error.code()) {
        case Code::networkUnavailable:
            return "offline — changes will sync when your connection returns";
        case Code::serverUnreachable:
            return "couldn’t reach your server — changes are queued";
        case Code::networkFailure:
            return "your server didn’t answer in time — changes are queued";
        case Code::serverResponseLost:
            return "your server’s answer was cut off or couldn’t be read — changes are queued";
        case Code::serverRejectedRequest:
            // A status of 500 or more is the server's own trouble, anything lower a refusal: 503
            // gives "reported an error (HTTP 503)", 403 gives "refused the request (HTTP 403)".
            // The order matters, since the next test accepts any status.
            if (error.httpStatus && *error.httpStatus >= 500)
                return "your server reported an error (HTTP " + std::to_string(*error.httpStatus) +
                       ") — changes are queued";
            if (error.httpStatus)
                return "your server refused the request (HTTP " + std::to_string(*error.httpStatus) +
                       ") — changes are queued";
            return "your server refused the request — changes are queued";
        case Code::permissionFailure:
            return "your server isn’t configured for sync";
        case Code::serviceUnavailable:
        case Code::requestRateLimited:
            return "your server is temporarily unavailable — changes are queued";
        case Code::notAuthenticated:
            return "your server refused the user name or password — check them in sync settings";
        case Code::quotaExceeded:
            return "your server’s storage is full. Free up space, then sync again.";
        case Code::partialFailure:
            return "some changes couldn’t be synced with your server; local data is retained";
        // The bare number is shown so that a code without a text of its own can still be told
        // apart.
        default:
            return "sync with your server needs attention (" +
                   std::to_string(static_cast<int>(error.code())) + "); local data is retained";
    }
}

}  // namespace

// The error must not be null: rethrowing an empty exception_ptr is undefined. Callers test it
// first or pass std::current_exception() from inside a handler.
std::string syncStatusText(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to get at the type held in an exception_ptr; the handlers below
        // then sort it, server errors first so that they get their text by code.
        std::rethrow_exception(error);
    } catch (const CloudDatabaseError& e) {
        return codeText(e);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "sync stopped on an unknown error; local data is retained";
    }
}

// environment_.queue stays null here, and the public operations test it first, so this object
// never reaches the clock, the journal file or a database.
ICloudSync::ICloudSync() : writes_(nullptr) { status = std::string("sync isn’t set up on this computer."); }

// writes_ reads environment_, not the parameter, which has been moved from by then. This relies on
// environment_ being declared before writes_ in the class. Nothing connects here: a journal saved
// as enabled just sets the flag, and a later syncNow or start opens the session.
ICloudSync::ICloudSync(ICloudSyncEnvironment environment)
    : environment_(std::move(environment)), writes_(environment_.background) {
    auto restored = restoreJournal(environment_.journalFile, true);
    switch (restored.outcome) {
        case JournalRestore::Outcome::missing:
            break;
        case JournalRestore::Outcome::accepted:
            journal_ = std::move(*restored.journal);
            enabled = journal_.enabled;
            break;
        case JournalRestore::Outcome::unreadable:
            // Whatever could be restored is kept in memory, but failed_ blocks staging and passes,
            // and needsCacheRepair makes setEnabled refuse until resetLocalCache has succeeded.
            if (restored.journal) journal_ = std::move(*restored.journal);
            failed_ = true;
            needsCacheRepair = true;
            status = std::string(restoreFailedText);
            break;
    }
}

// Pending timers are cancelled on the queue, so the queue handed in must outlive this object.
ICloudSync::~ICloudSync() {
    lifetime_.end();
    cancelTimers();
}

// Ends the session for every callback still on its way: each compares the id it captured with this
// one. joining_ and fetchProblem_ describe a single session, so they go with it.
void ICloudSync::newGeneration() {
    generation_ = Uuid::make();
    joining_ = false;
    fetchProblem_.reset();
}

void ICloudSync::cancelTimers() {
    // The timers are set only where there is a queue, so without one there is nothing to cancel.
    if (!environment_.queue) return;
    if (periodic_) environment_.queue->cancel(*periodic_);
    if (delayedSend_) environment_.queue->cancel(*delayedSend_);
    periodic_.reset();
    delayedSend_.reset();
}

// The job and its completion capture the queue and the guarded reply by value instead of this,
// because they may run on another thread while the main thread works on.
void ICloudSync::writeJournal(std::function<void(ICloudSync&, std::exception_ptr)> done) {
    // The copy is what the file will hold; the main thread goes on changing its own.
    writes_.enqueue(
        [journal = journal_, file = environment_.journalFile] { saveJournal(file, journal); },
        [queue = environment_.queue, reply = lifetime_.guard(std::move(done))](std::exception_ptr failure) {
            // The outcome is posted even when the write ran on the main thread, so `done` never
            // runs inside writeJournal and callers may finish their own step first.
            queue->post([reply, failure]() mutable { reply(failure); });
        });
}

void ICloudSync::afterJournalWrites(std::function<void(ICloudSync&)> done) {
    // Here `done` runs before this method returns, unlike in writeJournal, so a caller should make
    // the call its last step.
    if (writes_.idle()) return done(*this);
    // The writes run in order: this job's reply comes after the replies of every write before it.
    writes_.alongside(
        [queue = environment_.queue, reply = lifetime_.guard(std::move(done))] { queue->post(reply); });
}

// For the places that must know the file is good before they replace journal_ in memory:
// resetLocalCache and removeCloudData.
void ICloudSync::writeJournalNow(const ICloudSyncJournal& journal) {
    // The writes still on their way are older: they won't land over this one.
    writes_.writeNow([&] { saveJournal(environment_.journalFile, journal); });
}

void ICloudSync::waitForJournalWrites() { writes_.wait(); }

// Exceptions pass through to the caller, which decides how bad they are: syncNow just ends the
// pass with the text, while start and takeFetched stop sync through fail.
void ICloudSync::stageCurrentState() {
    if (!environment_.currentSnapshot) return;
    auto snapshot = environment_.currentSnapshot();
    if (!snapshot) return;
    stageLocalChanges(journal_, *snapshot, environment_.stagingContext());
}

// Turns the merged journal into local state: the documents are combined with the current snapshot,
// published to the application, and the baselines are then rebuilt from what was published.
void ICloudSync::applyJournal(const std::set<Uuid>& dropping) {
    if (!environment_.currentSnapshot) return;
    auto snapshot = environment_.currentSnapshot();
    if (!snapshot) return;
    // Publishing changes the model, which may report back through noteLocalChanges. That method
    // returns early while this is set, so an applied state isn't staged as if the user had made
    // it.
    applying_ = true;
    try {
        // Read before publish, so the appearance used as a fallback below is the one from before
        // the applied state was written.
        auto context = environment_.stagingContext();
        bool chats = environment_.chatsSync && environment_.chatsSync();
        auto applied = applyJournalDocuments(journal_, snapshot->profiles, snapshot->preferences, chats,
                                             environment_.clock->now(), dropping);
        // The baselines are rebuilt after this call, so if it throws they still describe the
        // earlier state.
        environment_.publish(applied);
        otherMacs = applied.otherMacs;
        // Neither deleted nor dropped profiles are staged again.
        auto unsynced = applied.deletedProfiles;
        unsynced.insert(applied.droppedProfiles.begin(), applied.droppedProfiles.end());
        rebuildBaselines(journal_, applied.profiles, applied.preferences,
                         applied.appearance ? applied.appearance : context.appearance, unsynced);
    } catch (...) {
        // Without this a failed publish would leave noteLocalChanges ignoring edits even after
        // sync is turned on again.
        applying_ = false;
        throw;
    }
    applying_ = false;
}

void ICloudSync::noteLocalChanges(const BrowserSnapshot& snapshot) {
    noteLocalChanges(snapshot, LocalChanges::everything());
}

void ICloudSync::noteLocalChanges(const BrowserSnapshot& snapshot, const LocalChanges& changes) {
    // While joining, the first fetch stages everything there is.
    if (!environment_.queue || !enabled.get() || failed_ || applying_ || joining_) return;
    // The caller is ordinary editing code, so a staging failure becomes a stopped sync instead of
    // an exception.
    try {
        stageLocalChanges(journal_, snapshot, environment_.stagingContext(), changes);
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    // The generation is the one at the time of the edit: if sync was switched off before the write
    // ended, the reply neither sends nor reports a failure.
    writeJournal([generation = generation_](ICloudSync& self, std::exception_ptr failure) {
        if (generation != self.generation_) return;
        // What the file doesn't hold is not sent.
        if (failure) return self.fail(failure);
        // An edit made during start finds no database yet; it stays in dirty and goes with the
        // first pass.
        if (self.database_ && !self.journal_.dirty.empty()) self.scheduleSend();
    });
}

void ICloudSync::scheduleSend() {
    // Each new change restarts the delay, so a run of edits goes out together: with the delay of 5
    // seconds, writes ending at 0 s and 3 s lead to one send at about 8 s.
    if (delayedSend_) environment_.queue->cancel(*delayedSend_);
    delayedSend_ = environment_.queue->postAfter(syncSendDelay, lifetime_.guard([](ICloudSync& self) {
        // The timer has fired, so its id is cleared before anything else can try to cancel it.
        self.delayedSend_.reset();
        // The session may have ended, or begun joining, while the timer ran, so the conditions are
        // tested again here.
        if (!self.database_ || self.failed_ || !self.enabled.get() || self.joining_) return;
        // The running pass owns the journal's send state; waiting another 5 seconds keeps two
        // batches from being under way together.
        if (self.busy.get()) return self.scheduleSend();
        self.busy = true;
        self.passErrors_ = false;
        // A failed fetch stays shown: the save alone doesn't bring this computer up to date.
        if (!self.fetchProblem_) self.status = std::string(syncingText);
        // Another change's journal write may be on its way: what is sent is in the file first.
        self.afterJournalWrites([generation = self.generation_](ICloudSync& self) { self.send(generation, 0); });
    }));
}

// `done` is called on every path, also when nothing was changed. After start it may come much
// later, once the account check and the journal write are over.
void ICloudSync::setEnabled(bool on, std::function<void()> done) {
    if (!environment_.queue) {
        if (done) done();
        return;
    }
    if (!on) {
        turnOff(offText);
        // A pass still waiting for the server belongs to the old generation now. busy is cleared
        // here instead of at its late reply.
        busy = false;
        if (done) done();
        return;
    }
    // needsCacheRepair is cleared only by a successful resetLocalCache, so turning sync on again
    // doesn't get past an unreadable journal.
    if (busy.get() || needsCacheRepair.get()) {
        if (done) done();
        return;
    }
    if (failed_) {
        // After a failure the journal in memory may be half merged or hold changes that never
        // reached the disk, so the file's version replaces it. If the file is missing, the one in
        // memory stays in use.
        auto restored = restoreJournal(environment_.journalFile, false);
        if (restored.outcome == JournalRestore::Outcome::unreadable) {
            needsCacheRepair = true;
            status = std::string(rereadFailedText);
            if (done) done();
            return;
        }
        if (restored.outcome == JournalRestore::Outcome::accepted) journal_ = std::move(*restored.journal);
        failed_ = false;
    }
    start(true, std::move(done));
}

// Opens a session in steps: account check, account comparison, staging and applying, journal
// write, then wentLive. With `userInitiated` false it won't take up a changed account.
void ICloudSync::start(bool userInitiated, std::function<void()> done) {
    auto finish = [done] {
        if (done) done();
    };
    // A second call during a start or in a live session just reports back, so `done` here doesn't
    // mean that sync is running.
    if (!environment_.queue || starting_ || database_ || failed_) return finish();
    if (!environment_.configured || !environment_.configured()) {
        status = std::string(notConfiguredText);
        return finish();
    }
    // starting_ lasts until `ended` runs. It also tells endPass that busy belongs to this start,
    // so a late reply from an older pass doesn't clear it.
    starting_ = true;
    busy = true;
    auto generation = generation_;
    auto ended = [generation, finish](ICloudSync& self) {
        self.starting_ = false;
        // When the generation has moved on and a database is set, busy belongs to that other
        // session and is left alone.
        if (self.generation_ == generation || !self.database_) self.busy = false;
        finish();
    };
    // The callbacks hold the database until wentLive stores it, so database_ stays empty while the
    // account is being checked and syncNow can't fetch through it.
    std::shared_ptr<CloudDatabase> database = environment_.makeDatabase();
    database->accountStatus(
        lifetime_.guard([generation, userInitiated, database, finish, ended](
                            ICloudSync& self, CloudAccountStatus account, std::exception_ptr error) {
            auto end = [&] { ended(self); };
            if (self.generation_ != generation) return end();
            // No account at all switches sync off. The other states below change only the status,
            // so a sync that was already enabled is tried again by the next syncNow.
            if (account == CloudAccountStatus::noAccount) {
                self.turnOff(ICloudSyncFailure::description(ICloudSyncFailure::Kind::unavailable));
                return end();
            }
            if (account != CloudAccountStatus::available) {
                self.status = error ? syncStatusText(error) : codeText({Code::serviceUnavailable, ""});
                return end();
            }
            auto accountID = database->accountID();
            if (self.journal_.accountID && *self.journal_.accountID != accountID) {
                // The periodic pass comes this way with `userInitiated` false: it must not send
                // one account's data to another by itself. Only the user turning sync on accepts
                // the change.
                if (!userInitiated) {
                    self.turnOff(ICloudSyncFailure::description(ICloudSyncFailure::Kind::accountChanged));
                    return end();
                }
                // Another account: its state starts afresh, on the same computer id and counter.
                ICloudSyncJournal fresh;
                // The id and the counter carry on so that this computer keeps its identity and
                // doesn't count from the beginning again; documents, baselines and tags belong to
                // the old account.
                fresh.deviceID = self.journal_.deviceID;
                fresh.counter = self.journal_.counter;
                self.journal_ = std::move(fresh);
            }
            self.journal_.accountID = accountID;
            self.journal_.enabled = true;
            self.enabled = true;
            // A computer new to this copy stages nothing before the first fetch has told what the
            // copy holds: its first profiles may be given up for the copy's.
            self.joining_ = self.journal_.documents.empty() && self.environment_.untouchedProfiles != nullptr;
            try {
                // Staging comes first so that edits made while sync was off are in the journal
                // before applyJournal publishes its result over the local state.
                if (!self.joining_) {
                    self.stageCurrentState();
                    self.applyJournal();
                }
            } catch (...) {
                self.fail(std::current_exception());
                return end();
            }
            // The account and the enabled flag are on disk before the database is used. A failed
            // write therefore ends the start with no session opened.
            self.writeJournal([generation, database, ended](ICloudSync& self, std::exception_ptr failure) {
                if (self.generation_ == generation) {
                    if (failure)
                        self.fail(failure);
                    else
                        self.wentLive(database);
                }
                // Runs after wentLive on purpose: busy stays set until the session is in place,
                // and then it is released for the first pass.
                ended(self);
            });
        }));
}

void ICloudSync::wentLive(std::shared_ptr<CloudDatabase> database) {
    database_ = std::move(database);
    status = std::string(syncingText);
    startPeriodicSync();
    // Posted, not called: busy is still set by start at this point, and syncNow would return
    // without doing anything.
    environment_.queue->post(lifetime_.guard([](ICloudSync& s) { s.syncNow(); }));
}

// periodic_ being set means the chain of timers is already running, so repeated calls don't add a
// second one.
void ICloudSync::startPeriodicSync() {
    if (!environment_.queue || periodic_) return;
    // postAfter fires once, so each pass sets the timer for the next.
    periodic_ = environment_.queue->postAfter(syncPassInterval, lifetime_.guard([](ICloudSync& self) {
        self.periodic_.reset();
        // Set again before the pass, so the chain goes on when syncNow returns early, and a
        // session that ends during syncNow cancels the new timer too.
        self.startPeriodicSync();
        self.syncNow();
    }));
}

void ICloudSync::syncNow() {
    if (!environment_.queue || !enabled.get() || failed_) return;
    // Without a session this call only opens one; when that succeeds, wentLive posts the real
    // pass.
    if (!database_) return start(false, nullptr);
    if (busy.get()) return;
    busy = true;
    passErrors_ = false;
    status = std::string(syncingText);
    auto generation = generation_;
    try {
        // A joining computer stages nothing yet, since its profiles may still be given up once the
        // fetch has shown what the server holds.
        if (!joining_) stageCurrentState();
    } catch (...) {
        // Sync stays on after a staging error here: the text is shown and the next pass tries
        // again.
        return endPass(generation, syncStatusText(std::current_exception()));
    }
    writeJournal([generation](ICloudSync& self, std::exception_ptr failure) {
        if (generation != self.generation_ || !self.database_) return self.endPass(generation, std::nullopt);
        if (failure) return self.endPass(generation, syncStatusText(failure));
        // engineState is the position returned by the last fetch taken in, adjusted by
        // noteSavedInState for this computer's own saves.
        self.database_->fetchChanges(
            self.journal_.engineState,
            self.lifetime_.guard(
                [generation](ICloudSync& self, std::optional<CloudChanges> changes, std::exception_ptr error) {
                    self.fetched(generation, std::move(changes), error);
                }));
    });
}

// Sorts the answer of a fetch: a zone that is gone, a zone not made yet, another error, or changes
// to merge. A joining computer first looks for profiles among the records before its own are
// staged.
void ICloudSync::fetched(const Uuid& generation, std::optional<CloudChanges> changes,
                         std::exception_ptr error) {
    if (generation != generation_ || !enabled.get()) return endPass(generation, std::nullopt);
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const CloudDatabaseError& e) {
            if (e.code() == Code::zoneNotFound || e.code() == Code::userDeletedZone) {
                // The same server error means two things. With zoneEstablished set, the data was
                // there and has been removed, so sending everything again would undo that removal;
                // unset or absent, it has simply not been created.
                if (journal_.zoneEstablished.value_or(false)) {
                    // The folder went from the server while this computer synced with it.
                    journal_.forgetZoneState();
                    turnOff(zoneRemovedText);
                    return endPass(generation, std::nullopt);
                }
                fetchProblem_.reset();
                // The copy holds nothing yet: a joining computer's state is all there is.
                if (std::exchange(joining_, false)) try {
                        stageCurrentState();
                    } catch (...) {
                        fail(std::current_exception());
                        return endPass(generation, std::nullopt);
                    }
                // Not made yet: make it, then send everything.
                return database_->saveZone(
                    lifetime_.guard([generation](ICloudSync& self, std::exception_ptr made) {
                        if (generation != self.generation_) return self.endPass(generation, std::nullopt);
                        if (made) return self.endPass(generation, syncStatusText(made));
                        // Remembered so that a later zoneNotFound is read as a removal. It reaches
                        // the file with the next journal write.
                        self.journal_.zoneEstablished = true;
                        self.send(generation, 0);
                    }));
            }
        } catch (...) {
        }
        // Every other error ends up here, past the empty handler above. The text is kept beyond
        // this pass, so a delayed send that succeeds doesn't replace it with "up to date".
        fetchProblem_ = syncStatusText(error);
        return endPass(generation, fetchProblem_);
    }
    fetchProblem_.reset();
    if (!joining_) return takeFetched(generation, std::move(*changes), false, {});
    auto key = environment_.recordKey ? environment_.recordKey() : std::nullopt;
    bool copyHoldsProfiles = false;
    try {
        // Without the key the records can't be read, and guessing that the server holds no
        // profiles could send this computer's unused ones.
        if (!key) throw ICloudSyncFailure(ICloudSyncFailure::Kind::unavailable);
        for (const auto& record : changes->records) {
            if (!record.name.starts_with(syncProfilePrefix)) continue;
            auto received = decodeSyncRecord(record.name, record.body, *key);
            // Deleted profiles don't count: a server holding nothing but deletion marks is treated
            // as empty, and this computer keeps its profiles.
            copyHoldsProfiles = copyHoldsProfiles || (received.isDocument && !received.document.deleted);
        }
    } catch (...) {
        fail(std::current_exception());
        return endPass(generation, std::nullopt);
    }
    // Nothing on the server to make room for: `joined` true with nothing to drop makes takeFetched
    // stage the local state before merging.
    if (!copyHoldsProfiles) {
        joining_ = false;
        return takeFetched(generation, std::move(*changes), true, {});
    }
    // Which of this computer's profiles are still unused decides what it gives up; the saved
    // passwords are asked off the main thread.
    environment_.untouchedProfiles(lifetime_.guard(
        [generation, changes = std::move(*changes)](ICloudSync& self, std::set<Uuid> untouched) mutable {
            // The answer may come after sync was switched off, and profiles must not be given up
            // for a session that has ended.
            if (generation != self.generation_ || !self.enabled.get())
                return self.endPass(generation, std::nullopt);
            self.joining_ = false;
            // `untouched` may be empty when every profile has been used; takeFetched then stages
            // all of them, as if the server had held none.
            self.takeFetched(generation, std::move(changes), true, untouched);
        }));
}

// Merges in memory first, then publishes, then writes the journal, and sends only after that
// write. A failure on the way stops sync without writing the half merged journal, so the file
// keeps the state from before the merge.
void ICloudSync::takeFetched(const Uuid& generation, CloudChanges changes, bool joined,
                             const std::set<Uuid>& dropping) {
    auto key = environment_.recordKey ? environment_.recordKey() : std::nullopt;
    try {
        if (!key) throw ICloudSyncFailure(ICloudSyncFailure::Kind::unavailable);
        // A computer that keeps its own profiles stages them before the merge, as every pass does.
        if (joined && dropping.empty()) stageCurrentState();
        for (const auto& record : changes.records) {
            auto received = decodeSyncRecord(record.name, record.body, *key);
            if (!received.isDocument) continue;
            journal_.mergeRemote(record.name, received.document);
            // The tag goes along with the next save of this record, which lets the server notice
            // that another computer has changed it in between.
            if (record.changeTag) journal_.systemFields[record.name] = Bytes{*record.changeTag};
        }
        // A file removed from the server by hand or half copied comes back: this program
        // deletes no single record.
        for (const auto& name : changes.deletions) {
            // With its tag gone the record is sent as a new one; a name without a local document
            // has nothing to send and is just forgotten.
            journal_.systemFields.erase(name);
            if (journal_.documents.contains(name)) journal_.dirty.insert(name);
        }
        // Moved forward only after every record was read and merged. Were it set earlier and kept,
        // changes that failed to merge would not be fetched again.
        journal_.engineState = changes.state;
        journal_.zoneEstablished = true;
        applyJournal(dropping);
        if (!dropping.empty()) {
            // Profiles this computer keeps that the copy lacks (the ones the user changed) are
            // new to it; the settings and order are the copy's now.
            std::erase_if(journal_.baseline, [&](const auto& entry) {
                return entry.first.starts_with(syncProfilePrefix) &&
                       !journal_.documents.contains(entry.first);
            });
            // Staged after applyJournal, because only then have the given up profiles left the
            // local state; staging earlier would have sent them too.
            stageCurrentState();
        }
    } catch (...) {
        // What came from the server can't be trusted: stop before anything more is written.
        fail(std::current_exception());
        return endPass(generation, std::nullopt);
    }
    writeJournal([generation](ICloudSync& self, std::exception_ptr failure) {
        if (generation != self.generation_) return self.endPass(generation, std::nullopt);
        if (failure) {
            self.fail(failure);
            return self.endPass(generation, std::nullopt);
        }
        self.send(generation, 0);
    });
}

// Sends one batch and is called again by sent until nothing is dirty. `round` counts conflicts,
// not batches: 450 changes without a conflict go as 200, 200 and 50, all in round 0.
void ICloudSync::send(const Uuid& generation, int round) {
    if (generation != generation_) return endPass(generation, std::nullopt);
    auto key = environment_.recordKey ? environment_.recordKey() : std::nullopt;
    // Rounds 0, 1 and 2 may send; a third conflict in a row of batches brings the round to 3, and
    // what is still dirty waits for the next pass.
    if (journal_.dirty.empty() || !key || round >= sendRounds) {
        // "up to date" only once every change is on the server and the other computers' were
        // fetched; a server that answers every save with a conflict says so instead of leaving
        // the pass looking unfinished.
        if (!fetchProblem_) lastSync = environment_.clock->now();
        // Left empty, it makes endPass keep the status shown now, such as the error text that sent
        // has already set.
        std::optional<std::string> text;
        if (!passErrors_ && journal_.dirty.empty())
            text = fetchProblem_ ? *fetchProblem_ : std::string(upToDateText);
        else if (!passErrors_ && round >= sendRounds)
            text = refusedText;
        return endPass(generation, text);
    }
    std::vector<CloudRecord> batch;
    for (const auto& name : journal_.dirty) {
        if (batch.size() == syncBatchLimit) break;
        auto document = journal_.documents.find(name);
        // A dirty name whose document is gone can't be sent. It is skipped here and cleared below
        // once no other name is left.
        if (document == journal_.documents.end()) continue;
        auto tag = journal_.systemFields.find(name);
        // A record without a known tag goes with none, as one this computer hasn't seen on the
        // server.
        batch.push_back({name, encodeSyncRecord(name, document->second, *key),
                         tag != journal_.systemFields.end() ? std::optional<std::string>(tag->second.value)
                                                            : std::nullopt});
    }
    if (batch.empty()) {
        // Only names without a document were left. Clearing them lets the call below take the
        // finishing branch instead of building empty batches for ever.
        journal_.dirty.clear();
        return send(generation, round);
    }
    // The callback keeps the batch, since sent needs the exact content that went out to tell
    // whether a document was edited meanwhile.
    database_->saveRecords(
        batch, lifetime_.guard([generation, round, batch](ICloudSync& self, CloudSaveResult result) {
            self.sent(generation, round, std::move(batch), std::move(result));
        }));
}

// Settles each record of a batch: saved ones leave dirty, conflicts are merged and stay in it, and
// other failures stay for a later pass. The journal is written before the next batch goes.
void ICloudSync::sent(const Uuid& generation, int round, std::vector<CloudRecord> batch,
                      CloudSaveResult result) {
    if (generation != generation_) return endPass(generation, std::nullopt);
    auto key = environment_.recordKey ? environment_.recordKey() : std::nullopt;
    std::optional<std::string> problem;
    bool conflicts = false;
    try {
        for (const auto& saved : result.saved) {
            if (saved.changeTag)
                journal_.systemFields[saved.name] = Bytes{*saved.changeTag};
            else
                journal_.systemFields.erase(saved.name);
            noteSavedInState(journal_.engineState, saved.name, saved.changeTag);
            // Confirmed only when the document did not change while it was on its way.
            auto original = std::find_if(batch.begin(), batch.end(),
                                         [&](const CloudRecord& r) { return r.name == saved.name; });
            auto document = journal_.documents.find(saved.name);
            // If the user edited the document during the save, what was sent differs from what is
            // held now. The name then stays dirty and the newer content goes next, with the tag
            // just stored.
            if (original != batch.end() && document != journal_.documents.end() &&
                decodeSyncRecord(saved.name, original->body, *key).document == document->second)
                journal_.dirty.erase(saved.name);
        }
        for (const auto& [name, error] : result.failed) {
            if (error.code() == Code::serverRecordChanged) {
                // A conflict can't be merged without the server's version, and sending again with
                // the old tag would only meet the same conflict.
                if (!error.serverRecord) throw ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData);
                auto received = decodeSyncRecord(name, error.serverRecord->body, *key);
                journal_.mergeRemote(name, received.document);
                // Taking the server's tag makes the next round's save a change on top of that
                // version, now that its content is merged in.
                if (error.serverRecord->changeTag)
                    journal_.systemFields[name] = Bytes{*error.serverRecord->changeTag};
                journal_.dirty.insert(name);
                conflicts = true;
            } else if (error.code() == Code::unknownItem) {
                // The server doesn't know the record, so the old tag is useless. The name is still
                // dirty and goes again without a tag, in the next round.
                journal_.systemFields.erase(name);
                conflicts = true;
            } else if (error.code() == Code::zoneNotFound && journal_.zoneEstablished.value_or(false)) {
                journal_.forgetZoneState();
                turnOff(zoneRemovedText);
                return endPass(generation, std::nullopt);
            } else if (!problem) {
                // The count includes conflicts: a full storage error alone gives its own text, but
                // together with one conflict the size is 2 and the general text is used. Later
                // failures don't replace the first text.
                problem = result.failed.size() == 1 ? codeText(error) : codeText({Code::partialFailure, ""});
            }
        }
        // A merge may have changed documents the user can see, so the result is published before
        // the next round.
        if (conflicts) applyJournal();
    } catch (...) {
        fail(std::current_exception());
        return endPass(generation, std::nullopt);
    }
    writeJournal([generation, round, conflicts, problem](ICloudSync& self, std::exception_ptr failure) {
        if (generation != self.generation_) return self.endPass(generation, std::nullopt);
        if (failure) {
            self.fail(failure);
            return self.endPass(generation, std::nullopt);
        }
        // A problem ends the pass even if there were conflicts to send again; the merged documents
        // are in the journal by now and still dirty.
        if (problem) {
            self.passErrors_ = true;
            self.status = *problem;
            // What failed waits for the next pass; the rest of the batch went.
            return self.endPass(generation, std::nullopt);
        }
        // A batch without conflicts keeps the round, so a long queue isn't cut short by the limit.
        self.send(generation, conflicts ? round + 1 : round);
    });
}

// The one way out of a pass: whoever set busy for it relies on this to clear it. No text means the
// status stays as it is.
void ICloudSync::endPass(const Uuid& generation, std::optional<std::string> text) {
    if (generation != generation_) {
        // The session ended from elsewhere: nothing of this pass is shown, but nothing holds
        // sync busy either.
        if (!starting_) busy = false;
        return;
    }
    // enabled is tested so that the reason given by turnOff or fail isn't covered by a pass's
    // text.
    if (text && enabled.get()) status = *text;
    busy = false;
}

// Refused during a pass. It works with needsCacheRepair set, being the way out of that state.
void ICloudSync::resetLocalCache() {
    if (!environment_.queue || busy.get()) return;
    // Callbacks of the old session must not change the fresh journal, so the generation changes
    // before anything else.
    newGeneration();
    enabled = false;
    database_.reset();
    cancelTimers();
    otherMacs = std::vector<SyncedMac>{};
    busy = true;
    try {
        const auto& file = environment_.journalFile;
        if (std::filesystem::exists(file)) {
            // The random id gives every reset its own backup, so an earlier one isn't overwritten.
            auto backup = file.parent_path() / ("icloud-sync-backup-" + Uuid::make().toString() + ".json");
            std::filesystem::copy_file(file, backup);
            // Replaces the permissions copied from the journal with read and write for the owner
            // alone.
            std::filesystem::permissions(
                backup, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        ICloudSyncJournal fresh;
        // The file comes first: if the copy or this write throws, journal_ still holds the old
        // content and the handler marks the cache as needing repair.
        writeJournalNow(fresh);
        journal_ = std::move(fresh);
        failed_ = false;
        needsCacheRepair = false;
        status = std::string(cacheResetText);
    } catch (const std::exception& e) {
        failed_ = true;
        needsCacheRepair = true;
        status = std::string(e.what());
    }
    busy = false;
}

// Works whether or not sync is on, but not with an unreadable journal, which couldn't tell which
// account the data belongs to.
void ICloudSync::removeCloudData() {
    if (!environment_.queue || busy.get() || needsCacheRepair.get()) return;
    if (!environment_.configured || !environment_.configured()) return;
    // Stays set until `finish` runs, because turnOff doesn't clear it; meanwhile turning sync on
    // and resetting the cache are refused.
    busy = true;
    turnOff(removingText);
    // turnOff has just let go of the session's database, so the removal uses one of its own, kept
    // alive by the callbacks.
    auto database = environment_.makeDatabase();
    auto finish = [](ICloudSync& self, std::string text) {
        self.status = std::move(text);
        self.busy = false;
    };
    database->accountStatus(lifetime_.guard([database, finish](ICloudSync& self, CloudAccountStatus account,
                                                               std::exception_ptr error) {
        if (error) return finish(self, syncStatusText(error));
        if (account != CloudAccountStatus::available)
            return finish(self, ICloudSyncFailure::description(ICloudSyncFailure::Kind::unavailable));
        auto accountID = database->accountID();
        // Guards against deleting another account's data when the settings were changed after this
        // journal was made. A journal without an account passes.
        if (self.journal_.accountID && *self.journal_.accountID != accountID)
            return finish(self, ICloudSyncFailure::description(ICloudSyncFailure::Kind::accountChanged));
        database->deleteZone(
            self.lifetime_.guard([database, finish, accountID](ICloudSync& self, std::exception_ptr deleted) {
                if (deleted) return finish(self, syncStatusText(deleted));
                ICloudSyncJournal fresh;
                fresh.deviceID = self.journal_.deviceID;
                fresh.accountID = accountID;
                try {
                    // Only after the server has confirmed the deletion is the local record of it
                    // replaced, on disk first and then in memory.
                    self.writeJournalNow(fresh);
                } catch (...) {
                    return finish(self, syncStatusText(std::current_exception()));
                }
                self.journal_ = std::move(fresh);
                self.failed_ = false;
                finish(self, removedText);
            }));
    }));
}

// Ends the session and records the choice, so that the constructor finds sync off at the next
// start. busy is left to the caller, since removeCloudData needs it to stay set.
void ICloudSync::turnOff(const std::string& text) {
    newGeneration();
    enabled = false;
    journal_.enabled = false;
    database_.reset();
    cancelTimers();
    otherMacs = std::vector<SyncedMac>{};
    status = text;
    if (!environment_.queue) return;
    // generation_ is already the new one here, so a failed write is reported unless yet another
    // session change came after this one.
    writeJournal([generation = generation_](ICloudSync& self, std::exception_ptr failure) {
        if (failure && generation == self.generation_) self.fail(failure);
    });
}

// Unlike turnOff it doesn't write the journal: what is in memory may be damaged, and the file
// keeps its last good state. busy isn't cleared here; callers in a pass go on to endPass, which
// finds the generation changed and clears it.
void ICloudSync::fail(const std::exception_ptr& error) {
    // Blocks staging and passes until setEnabled has read the file again, or until a cache reset
    // or a removal from the server succeeds.
    failed_ = true;
    enabled = false;
    journal_.enabled = false;
    newGeneration();
    database_.reset();
    cancelTimers();
    status = syncStatusText(error);
}

}  // namespace mirl
