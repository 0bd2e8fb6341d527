/*
 * Feeds the sync engine from the application and writes back what the engine brings. The
 * constructor gives the engine callbacks that read the application when called, and has it sync
 * when the user returns or the computer wakes; publish applies an incoming result to profiles,
 * windows, preferences and chats. turnOn takes the user's account, opens the keys if none are
 * stored and then enables the engine. Replies that come later pass through the lifetime guard,
 * which the destructor ends.
 */
#include "core/app/ApplicationSync.h"

#include <glib.h>

#include "core/ai/ChatArchive.h"
#include "core/app/Appearance.h"
#include "core/app/BrowserApplication.h"
#include "core/base/Desktop.h"
#include "core/passwords/PasswordVault.h"
#include "core/app/FirstStartProfiles.h"
#include "core/sync/WebDAVCloudDatabase.h"

namespace mirl {

std::string syncComputerName(const Desktop& desktop) {
    if (!desktop.computerName.empty()) return desktop.computerName;
    const char* name = g_get_host_name();
    // Covers a null and an empty host name alike, so the result is never empty.
    return name && *name ? name : "computer";
}

ApplicationSync::ApplicationSync(BrowserApplication& application)
    : application_(application),
      store_(application.environment().defaults, application.environment().keychain),
      opening_(application.environment().mainQueue, application.environment().background) {
    const auto& environment = application.environment();
    ICloudSyncEnvironment sync;
    sync.queue = &environment.mainQueue;
    sync.clock = &environment.clock;
    sync.journalFile = application.directory() / std::string(syncJournalFileName);
    sync.background = &environment.background;
    sync.configured = [this] { return store_.configured(); };
    // The account is read from the store at each call, so a database made after turnOn has stored
    // new details uses those.
    sync.makeDatabase = [this] {
        return std::make_shared<WebDAVCloudDatabase>(application_.environment().mainQueue, store_.account());
    };
    sync.recordKey = [this] { return store_.recordKey(); };
    sync.currentSnapshot = [this] { return application_.makeSnapshot(); };
    sync.stagingContext = [this] { return stagingContext(); };
    // An unset preference counts as no.
    sync.chatsSync = [this] { return application_.preferences().syncSideChats.value_or(false); };
    sync.publish = [this](const SyncApplyResult& applied) { publish(applied); };
    sync.untouchedProfiles = [this](std::function<void(std::set<Uuid>)> done) {
        untouchedProfiles(std::move(done));
    };
    // The engine is made before the observers are connected, because their handlers use it without
    // a null check.
    engine_ = std::make_unique<ICloudSync>(std::move(sync));
    // No push from the server: coming back to the program is when another computer's changes
    // are most likely waiting.
    observers_.push_back(
        environment.desktop.applicationDidBecomeActive.connect([this] { engine_->syncNow(); }));
    // Nothing was fetched while the computer slept.
    observers_.push_back(environment.desktop.didWake.connect([this] { engine_->syncNow(); }));
    // The appearance choice travels in the preferences document.
    observers_.push_back(environment.defaults.changed().connect([this](const std::string& key) {
        if (key == appearanceChoiceKey) application_.noteSyncChange(LocalChanges{.preferences = true});
    }));
}

ApplicationSync::~ApplicationSync() {
    // Ended first, so that a password or key reply still on its way finds no object to work on.
    // The signals belong to the application and its environment, so each handler, which holds a
    // bare this, has to be disconnected here as well.
    lifetime_.end();
    for (auto& connection : observers_) connection.disconnect();
    chatPayloadsMade_.disconnect();
    chatsChanged_.disconnect();
}

SyncStagingContext ApplicationSync::stagingContext() {
    return SyncStagingContext{application_.environment().defaults.string(appearanceChoiceKey),
                              syncComputerName(application_.environment().desktop),
                              application_.environment().clock.now(),
                              [this](const Uuid& profile) -> std::optional<std::map<std::string, Bytes>> {
                                  // The two connections are made on first use and then kept. This
                                  // function can run for many profiles and again at each staging,
                                  // and without the connected checks handlers would pile up and
                                  // note the same change several times.
                                  auto& archive = application_.chatArchive();
                                  // The archive makes them on its worker: staging runs again once
                                  // they are there.
                                  if (!chatPayloadsMade_.connected())
                                      chatPayloadsMade_ = archive.syncPayloadsMade.connect([this] {
                                          // The snapshot is taken when the payloads arrive, not
                                          // when they were asked for, so it shows the state of
                                          // that moment. Without a snapshot there is nothing to
                                          // note.
                                          if (auto snapshot = application_.makeSnapshot())
                                              engine_->noteLocalChanges(*snapshot, LocalChanges{.chats = true});
                                      });
                                  // A chat saved or deleted is staged with the next save.
                                  if (!chatsChanged_.connected())
                                      chatsChanged_ = archive.chats.changed().connect([this] {
                                          application_.noteSyncChange(LocalChanges{.chats = true});
                                      });
                                  // No value means that the chats can't be told at present. That
                                  // differs from an empty map, which would describe a profile that
                                  // has no chats.
                                  if (!archive.ready.get() || archive.restoreFailed()) return std::nullopt;
                                  return archive.syncPayloads(profile);
                              }};
}

void ApplicationSync::publish(const SyncApplyResult& applied) {
    // Private profiles never travel: they stay where they are, after the synced ones.
    auto list = applied.profiles;
    for (const auto& profile : application_.profiles.get())
        if (profile.privateMode) list.push_back(profile);
    // This replaces the whole list, so a private profile not appended above would vanish from the
    // application. Windows are matched to the profiles only afterwards, when the new list is in
    // place.
    application_.profiles = std::move(list);
    application_.reconcileWindowsWithProfiles();
    if (!(applied.preferences == application_.preferences()))
        application_.setPreferences(applied.preferences);
    // An equal choice isn't written again, because the constructor's observer of the defaults
    // could pass the write on as a local change.
    if (applied.appearance &&
        application_.environment().defaults.string(appearanceChoiceKey) != applied.appearance)
        application_.environment().defaults.setString(appearanceChoiceKey, *applied.appearance);
    // A chat that can't be merged (sealed under a key this computer lacks, damaged) stays as it
    // is here; the others still arrive.
    for (const auto& chat : applied.chats) {
        // Each chat gets a document of its own with a single field, which keeps a failure to that
        // chat: of three chats, the second failing leaves the first and third imports alone.
        SyncDocument document;
        document.fields[chat.chat] = chat.conversation;
        application_.chatArchive().importSyncPayloads(document, chat.profile, [](std::exception_ptr) {});
    }
    // An id may already be gone, for instance because the new list left it out, or may belong to a
    // profile that can't be deleted now; both are passed over.
    for (const auto& id : applied.deletedProfiles)
        if (application_.profile(id) && application_.canDeleteProfile(id))
            application_.deleteProfile(id, [](auto&&...) {});
    // This computer's unused first profiles, given up for the copy's: they were never sent, and
    // the windows showing them move to the copy's profiles.
    for (const auto& id : applied.droppedProfiles)
        if (application_.profile(id) && application_.canDeleteProfile(id))
            application_.deleteProfile(id, [](auto&&...) {});
    // Saves the session once the profiles and preferences above are applied, without offering the
    // result to sync again, since that is where it came from.
    application_.writeSessionWithoutSync();
}

void ApplicationSync::untouchedProfiles(std::function<void(std::set<Uuid>)> done) {
    auto snapshot = application_.makeSnapshot();
    auto candidates = snapshot
                          ? untouchedFirstStartProfiles(
                                *snapshot, application_.environment().defaults.string(appearanceChoiceKey))
                          : std::set<Uuid>{};
    // With no candidates no password reply would ever come, so done has to be called here or the
    // caller would go on waiting.
    if (candidates.empty()) return done({});
    // A profile with a saved password, or whose passwords can't be read, is in use.
    auto left = std::make_shared<std::size_t>(candidates.size());
    // Shared between the replies, which may come after this function has returned; kept holds the
    // profiles still thought untouched. With candidates A and B, left starts at 2. A's reply with
    // one saved entry removes A and leaves 1; B's empty list keeps B and leaves 0, so done
    // receives only B.
    auto kept = std::make_shared<std::set<Uuid>>(candidates);
    PasswordSaving& passwords = application_.passwords();
    for (const auto& id : candidates)
        passwords.entries(
            id, lifetime_.guard(
                    [id, left, kept, done](
                        ApplicationSync&, PasswordSaving::Answer<std::vector<PasswordSaving::Entry>> answer) {
                        if (!answer.error.empty() || !answer.value || !answer.value->empty()) kept->erase(id);
                        // Counted after the removal above, so the last reply's own result is
                        // included in what done receives.
                        if (--*left == 0) done(*kept);
                    }));
}

// A refusal calls done before returning, while an opening of the keys calls it from the later
// reply. An empty done is allowed, hence the tests before each direct call.
void ApplicationSync::turnOn(const WebDAVAccount& account, const std::string& passphrase,
                             std::function<void()> done) {
    auto& sync = *engine_;
    // While the engine is busy, the new account isn't stored and the status is left to the work
    // under way.
    if (sync.busy.get()) {
        if (done) done();
        return;
    }
    // Checked before anything is stored, so refused details leave the earlier account in place.
    if (!isAllowedWebDAVAddress(account.address) || account.user.empty() || account.password.empty()) {
        sync.status = std::string(
            "enter your server’s address (https, or http on your own network), user name and password to use "
            "sync");
        if (done) done();
        return;
    }
    try {
        // The account is stored before the passphrase is looked at, so it stays kept when the
        // passphrase is missing or turns out wrong.
        store_.storeAccount(account);
    } catch (const std::exception& e) {
        sync.status = std::string(e.what());
        if (done) done();
        return;
    }
    // With a record key already stored, the passphrase isn't used, even if one was given.
    if (store_.recordKey()) return sync.setEnabled(true, std::move(done));
    if (passphrase.empty()) {
        sync.status = std::string("enter your sync passphrase to use sync");
        if (done) done();
        return;
    }
    // Set before the opening starts, so a second turnOn meanwhile ends at the busy check above.
    // The reply clears it before anything else, on success and failure alike.
    sync.busy = true;
    sync.status = std::string(syncCheckingPassphraseText);
    opening_.open(account, passphrase,
                  lifetime_.guard([done](ApplicationSync& self, std::optional<SyncKeys> keys,
                                         std::optional<std::string> problem) {
                      auto& sync = *self.engine_;
                      sync.busy = false;
                      if (keys) try {
                              self.store_.storeKeys(*keys);
                          } catch (const std::exception& e) {
                              // Keys that couldn't be stored count as a failed opening: the text
                              // set here leads into the branch below, and sync isn't enabled.
                              problem = e.what();
                          }
                      if (!keys || problem) {
                          // A missing key without a problem text is taken as a wrong passphrase;
                          // otherwise the text from the opening or from storing the keys is shown.
                          sync.status = problem.value_or(syncWrongPassphraseText);
                          if (done) done();
                          return;
                      }
                      sync.setEnabled(true, done);
                  }));
}

}  // namespace mirl
