/*
 * Stores the account and keys that sync uses, and turns a passphrase into keys in asynchronous
 * steps. Opening saves the zone, then reads the key file: an existing file leads to derivation, a
 * missing one to making it, and losing a race with another computer leads back to reading. One
 * shared attempt carries the database, passphrase and callback through these steps. Key work runs
 * on the background queue, and its result is posted to the main queue.
 */
#include "core/sync/SyncAccount.h"

#include "core/base/Json.h"
#include "core/sync/ICloudSync.h"
#include "core/sync/WebDAVCloudDatabase.h"

namespace mirl {

namespace {

constexpr const char* unusableKeyFileText =
    "the sync key file on your server can’t be used. Remove mirl’s data from your server to start again.";

}  // namespace

std::optional<std::string> SyncAccountStore::secret(const char* account) const {
    try {
        return keychain_.read(syncKeychainService, account);
    } catch (const KeychainError&) {
        // A secret service that can't be read looks the same as a secret that isn't stored.
        return std::nullopt;
    }
}

WebDAVAccount SyncAccountStore::account() const {
    return WebDAVAccount{server(), user(), secret(syncPasswordAccount).value_or("")};
}

std::optional<std::string> SyncAccountStore::recordKey() const {
    auto key = secret(syncRecordKeyAccount);
    // A stored value that isn't exactly 32 bytes long counts as no key.
    if (key && key->size() != 32) return std::nullopt;
    return key;
}

bool SyncAccountStore::hasRecordKey() const {
    // The answer no is remembered as well, also when it came from a failed read, until the keys or
    // the account change.
    if (!hasRecordKey_) hasRecordKey_ = recordKey().has_value();
    return *hasRecordKey_;
}

bool SyncAccountStore::configured() const {
    auto current = account();
    return !current.address.empty() && !current.user.empty() && !current.password.empty() &&
           recordKey().has_value();
}

void SyncAccountStore::storeAccount(const WebDAVAccount& account) {
    // A new password alone keeps the record key. For another account the key is removed before
    // anything is saved, so a failure in a later step can't leave the old key beside the new
    // address.
    if (account.address != server() || account.user != user()) {
        hasRecordKey_.reset();
        keychain_.remove(syncKeychainService, syncRecordKeyAccount);
    }
    keychain_.save(syncKeychainService, syncPasswordAccount, account.password);
    defaults_.setString(syncServerDefault, account.address);
    defaults_.setString(syncUserDefault, account.user);
}

void SyncAccountStore::storeKeys(const SyncKeys& keys) {
    // Reset before saving, so that after a failed save the next question goes to the secret
    // service again.
    hasRecordKey_.reset();
    keychain_.save(syncKeychainService, syncRecordKeyAccount, keys.recordKey);
    keychain_.save(chatVaultKeychainService, chatVaultSyncAccount, keys.chatKey);
}

struct SyncKeyOpening::Attempt {
    std::shared_ptr<WebDAVCloudDatabase> database;
    std::string passphrase;
    Done done;
};

void SyncKeyOpening::open(const WebDAVAccount& account, std::string passphrase, Done done) {
    auto attempt = std::make_shared<Attempt>();
    attempt->database = std::make_shared<WebDAVCloudDatabase>(queue_, account);
    attempt->passphrase = std::move(passphrase);
    attempt->done = std::move(done);
    attempt->database->saveZone(lifetime_.guard([attempt](SyncKeyOpening& self, std::exception_ptr error) {
        if (error) return attempt->done(std::nullopt, syncStatusText(error));
        self.readFile(attempt, false);
    }));
}

// madeElsewhere is true only after the server refused our new file because one existed. A missing
// file then ends the attempt, which keeps reading and making from alternating without end.
void SyncKeyOpening::readFile(std::shared_ptr<Attempt> attempt, bool madeElsewhere) {
    attempt->database->readKeyFile(
        lifetime_.guard([attempt, madeElsewhere](SyncKeyOpening& self, std::optional<std::string> text,
                                                 std::exception_ptr error) {
            if (error) return attempt->done(std::nullopt, syncStatusText(error));
            if (!text) {
                // Said to exist a moment ago and gone again: don't race another computer.
                if (madeElsewhere) return attempt->done(std::nullopt, std::string(unusableKeyFileText));
                return self.make(attempt);
            }
            auto file = decodeSyncKeyFile(*text);
            if (!file) return attempt->done(std::nullopt, std::string(unusableKeyFileText));
            self.derive(attempt, std::move(*file));
        }));
}

void SyncKeyOpening::derive(std::shared_ptr<Attempt> attempt, SyncKeyFile file) {
    auto back = lifetime_.guard([attempt](SyncKeyOpening&, std::optional<SyncKeys> keys) {
        if (!keys) return attempt->done(std::nullopt, std::string(syncWrongPassphraseText));
        attempt->done(std::move(keys), std::nullopt);
    });
    // The background task captures the queue itself and not this object, which may be destroyed
    // while the derivation runs.
    MainQueue& queue = queue_;
    // scrypt takes a good part of a second and 128 MiB: never on the main thread.
    background_.run([&queue, back, file = std::move(file), passphrase = attempt->passphrase]() mutable {
        auto keys = openSyncKeys(file, passphrase);
        queue.post([back, keys = std::move(keys)]() mutable { back(std::move(keys)); });
    });
}

// If computers A and B both find no file, both make keys. A's file is created first, B gets
// serverRecordChanged, drops its own keys and opens A's file with the passphrase entered on B; a
// different passphrase ends as a wrong one.
void SyncKeyOpening::make(std::shared_ptr<Attempt> attempt) {
    auto back = lifetime_.guard([attempt](SyncKeyOpening& self, NewSyncKeys made) {
        attempt->database->createKeyFile(
            encodeDocument(made.file),
            self.lifetime_.guard([attempt, keys = made.keys](SyncKeyOpening& self, std::exception_ptr error) {
                // The new keys are handed out only once their file is on the server, since other
                // computers can get them only from there.
                if (!error) return attempt->done(keys, std::nullopt);
                // Rethrowing is the way to look at the error's type; all errors but the lost race
                // continue to the report below.
                try {
                    std::rethrow_exception(error);
                } catch (const CloudDatabaseError& e) {
                    // Another computer made the file first: its passphrase decides.
                    if (e.code() == CloudDatabaseError::serverRecordChanged)
                        return self.readFile(attempt, true);
                } catch (...) {
                }
                attempt->done(std::nullopt, syncStatusText(error));
            }));
    });
    MainQueue& queue = queue_;
    // The passphrase is copied, not moved, because derive needs it again after a lost race.
    background_.run([&queue, back, passphrase = attempt->passphrase, cost = cost_]() mutable {
        auto made = makeSyncKeys(passphrase, cost);
        queue.post([back, made = std::move(made)]() mutable { back(std::move(made)); });
    });
}

}  // namespace mirl
