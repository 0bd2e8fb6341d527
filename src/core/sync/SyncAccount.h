#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/BackgroundQueue.h"
#include "core/base/Keychain.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/UserDefaults.h"
#include "core/sync/SyncSealing.h"
#include "core/sync/WebDAVClient.h"

namespace mirl {

inline constexpr const char* syncServerDefault = "mirl.sync.server";
inline constexpr const char* syncUserDefault = "mirl.sync.user";
inline constexpr const char* syncKeychainService = "app.quorvel.mirl.sync";
inline constexpr const char* syncPasswordAccount = "password";
inline constexpr const char* syncRecordKeyAccount = "record-key";
// Where the saved chats' synchronisable key lives.
inline constexpr const char* chatVaultKeychainService = "app.quorvel.mirl.chat-vault.v1";
inline constexpr const char* chatVaultSyncAccount = "icloud";

inline constexpr const char* syncWrongPassphraseText =
    "this sync passphrase isn’t the one your other computers use. Enter the same passphrase on "
    "every computer.";
inline constexpr const char* syncCheckingPassphraseText = "checking your sync passphrase…";

// Which server and user sync signs in with, from the user defaults, and the password and keys,
// from the secret service. The passphrase itself is never kept: only the keys it gives.
class SyncAccountStore {
public:
    SyncAccountStore(UserDefaults& defaults, Keychain& keychain) : defaults_(defaults), keychain_(keychain) {}

    std::string server() const { return defaults_.string(syncServerDefault).value_or(""); }
    std::string user() const { return defaults_.string(syncUserDefault).value_or(""); }
    // The account with its password; the password is empty when none is stored or the secret
    // service can't be read.
    WebDAVAccount account() const;
    std::optional<std::string> recordKey() const;
    // Whether a record key is stored: the secret service is asked once, and again only after
    // this store changed the keys.
    bool hasRecordKey() const;
    // Address, user, password and record key are all there.
    bool configured() const;

    // A changed address or user is another account: the keys of the old one go with it.
    void storeAccount(const WebDAVAccount& account);
    void storeKeys(const SyncKeys& keys);

private:
    std::optional<std::string> secret(const char* account) const;

    UserDefaults& defaults_;
    Keychain& keychain_;
    mutable std::optional<bool> hasRecordKey_;
};

// Opens the sync keys of an account with the passphrase: reads "key.json" from the server, or
// makes it when there is none (a file made meanwhile by another computer is read instead), and
// derives the keys on the background queue. A wrong passphrase or a key file that can't be used
// ends with a text; nothing is stored.
class SyncKeyOpening {
public:
    using Done = std::function<void(std::optional<SyncKeys> keys, std::optional<std::string> problem)>;

    SyncKeyOpening(MainQueue& queue, BackgroundQueue& background, std::uint64_t cost = 131072)
        : queue_(queue), background_(background), cost_(cost) {}
    ~SyncKeyOpening() { lifetime_.end(); }

    void open(const WebDAVAccount& account, std::string passphrase, Done done);

private:
    struct Attempt;
    void readFile(std::shared_ptr<Attempt> attempt, bool madeElsewhere);
    void derive(std::shared_ptr<Attempt> attempt, SyncKeyFile file);
    void make(std::shared_ptr<Attempt> attempt);

    MainQueue& queue_;
    BackgroundQueue& background_;
    std::uint64_t cost_;
    Lifetime<SyncKeyOpening> lifetime_{this};
};

}  // namespace mirl
