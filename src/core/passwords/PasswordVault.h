#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/ProfileDataOwner.h"
#include "core/base/SerialQueue.h"
#include "core/base/Uuid.h"
#include "core/passwords/PasswordOffer.h"
#include "core/passwords/PasswordSaving.h"

namespace mirl {

class BackgroundQueue;
class LoginKeyring;
class MainQueue;

// A saved login as listed: no password. Identified by `account`.
struct PasswordEntry {
    // Origin, line feed, username: the keyring's account of the item.
    std::string account;
    std::string origin;
    std::string username;
    // May be empty.
    std::string title;

    // The title; else the host of the origin; else the origin.
    std::string displayName() const;
    bool operator==(const PasswordEntry&) const = default;
};

struct PasswordSecret {
    std::string password;
    std::string notes;
    bool operator==(const PasswordSecret&) const = default;
};

// Why a vault operation failed. The message never holds a password, note or username.
class PasswordVaultError : public std::runtime_error {
public:
    enum class Kind {
        // A login the vault refuses to store (before the keyring is asked).
        invalidValue,
        // A new login whose account is already saved.
        duplicateItem,
        notFound,
        // An item whose secret can't be read.
        corruptItem,
        // The keyring failed.
        keyring,
    };
    PasswordVaultError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

template <class T>
struct VaultAnswer {
    std::optional<T> value;
    std::optional<PasswordVaultError> error;
};

// The saved logins of each profile, one login keyring item per login under the profile's own
// service. Keyring calls may wait on the secret service (an unlock prompt, a busy daemon), so
// they run one after the other on the vault's worker and answer on the main queue; callers that
// chain calls check their own generation at each answer. Every successful write or deletion
// announces `changed` with the profile's id.
class PasswordVault : public PasswordSaving, public ProfileDataOwner {
public:
    // The item's marker of the current secret format: JSON with password and notes.
    static constexpr std::string_view itemMarker = "MIRL-PASSWORD-V1\n";
    static constexpr std::string_view labelPrefix = "mirl · ";

    PasswordVault(LoginKeyring& keyring, BackgroundQueue& background, MainQueue& mainQueue);

    // "app.quorvel.mirl.passwords." followed by the profile id.
    static std::string service(const Uuid& profileID);

    // The blocking operations, as the worker runs them. Each throws PasswordVaultError.
    // The profile's valid logins sorted by origin (equal origins in the keyring's order).
    static std::vector<PasswordEntry> readEntries(LoginKeyring& keyring, const Uuid& profileID);
    static PasswordSecret readSecret(LoginKeyring& keyring, const Uuid& profileID, const std::string& origin,
                                     const std::string& username);
    // Stores the login; over the saved one of the same account when `replacing`, else refused
    // as a duplicate when one exists. A legacy item is rewritten in the current form.
    static void write(LoginKeyring& keyring, const PasswordOffer& login, bool replacing);
    static void deleteAll(LoginKeyring& keyring, const Uuid& profileID);

    sigc::signal<void(const Uuid&)> changed;

    // The answers of listing and of writing. `entries` and `save` also have the save prompt's
    // forms: a generic callable picks one by being wrapped in these.
    using EntriesReply = std::function<void(VaultAnswer<std::vector<PasswordEntry>>)>;
    using WriteReply = std::function<void(std::optional<PasswordVaultError>)>;

    void entries(const Uuid& profileID, std::function<void(VaultAnswer<std::vector<PasswordEntry>>)> done);
    // The usernames of the profile's valid logins for the origin, sorted; empty on any failure.
    void usernames(const std::string& origin, const Uuid& profileID,
                   std::function<void(std::vector<std::string>)> done);
    void secret(const Uuid& profileID, const std::string& origin, const std::string& username,
                std::function<void(VaultAnswer<PasswordSecret>)> done);
    void save(const PasswordOffer& login, bool replacing,
              std::function<void(std::optional<PasswordVaultError>)> done);
    // Deletes the entry's item by its account as listed; one already gone is success.
    void remove(const PasswordEntry& entry, const Uuid& profileID,
                std::function<void(std::optional<PasswordVaultError>)> done);
    void deleteAll(const Uuid& profileID, std::function<void(std::optional<PasswordVaultError>)> done);

    // PasswordSaving, for the save prompt.
    void contains(const Uuid& profileID, const std::string& origin, const std::string& username,
                  std::function<void(bool)> done) override;
    void notes(const Uuid& profileID, const std::string& origin, const std::string& username,
               std::function<void(Answer<std::string>)> done) override;
    void entries(const Uuid& profileID, std::function<void(Answer<std::vector<Entry>>)> done) override;
    void save(const PasswordOffer& login, bool replacing, std::function<void(std::string)> done) override;

    // Deletes the profile's saved passwords in the background.
    void eraseProfileData(const Uuid& profileID, Completion done) override;

private:
    // Runs `work` on the worker and hands its result to `answer` on the main queue, while the
    // vault exists.
    template <class Job, class Reply>
    void perform(Job job, Reply reply);
    void announce(const Uuid& profileID) { changed.emit(profileID); }

    LoginKeyring& keyring_;
    MainQueue& mainQueue_;
    SerialQueue worker_;
    Lifetime<PasswordVault> lifetime_{this};
};

}  // namespace mirl
