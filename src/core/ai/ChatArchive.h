#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/SavedChat.h"
#include "core/base/Bytes.h"
#include "core/base/HexDigest.h"
#include "core/base/Lifetime.h"
#include "core/base/ProfileDataOwner.h"
#include "core/base/Published.h"
#include "core/base/SerialQueue.h"
#include "core/base/Uuid.h"
#include "core/sync/SyncDocument.h"

namespace mirl {

class BackgroundQueue;
class Clock;
class Keychain;
class MainQueue;

inline constexpr std::string_view chatArchiveFileName = "chats-v1.encrypted";
// Both the JSON a write seals and a sealed file that is read stop here.
inline constexpr std::size_t chatArchiveByteLimit = 64000000;
inline constexpr std::size_t savedChatTurnLimit = 100;
// A payload made is shorter; one received may be this long.
inline constexpr std::size_t chatSyncPayloadLimit = 600000;
inline constexpr std::size_t chatSyncInflatedLimit = 8000000;

// A key that can't be had; `status` is the keyring's answer: -25300 when there is no key, 0 when
// the stored one isn't 32 bytes.
class ChatKeyError : public std::runtime_error {
public:
    ChatKeyError(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// Sealed bytes that can't be opened: too short, sealed under another key or changed.
class ChatSealError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A save, deletion or merge that was refused; the message is the text the archive shows.
class ChatArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sealed bytes split into their parts; throws ChatSealError for fewer than 28 bytes.
struct ChatSealedBox {
    std::string_view nonce;
    std::string_view cipherText;
    std::string_view tag;
};
ChatSealedBox chatSealedBox(std::string_view sealed);

// Raw DEFLATE, as sync payloads carry it. Inflating throws ICloudSyncFailure(tooLarge) past
// `limit` bytes and std::runtime_error for data that isn't DEFLATE.
std::string deflateRaw(std::string_view bytes);
std::string inflateRaw(std::string_view bytes, std::size_t limit);

// The JSON of a list of saved chats, and the list it holds (throws JsonError).
std::string encodeSavedChats(const std::vector<SavedChat>& chats);
std::vector<SavedChat> decodeSavedChats(std::string_view json);

// The saved chats of every profile, sealed with AES-256-GCM in one "chats-v1.encrypted" of the
// data folder. The key lives in the login keyring; a second key, the one that sync keeps there
// under "icloud", seals the payloads that sync carries. A file that exists but can't be opened is left as it
// is for the whole run: the list stays empty and every write is refused, so nothing of it is lost before a
// later start opens it.
//
// Given queues, the file, the keyring and every write are dealt with on one serial worker, in the
// order asked; the answers come back through the main queue, where `chats`, `error` and `ready`
// change. Without queues (tools and tests) the same work runs in the call.
class ChatArchive : public ProfileDataOwner {
public:
    // Takes (sync key?, create?) and returns the 32-byte key or throws; replaces the keyring.
    using KeyLoader = std::function<std::string(bool icloud, bool create)>;
    // The end of a save, deletion, merge or write, on the main thread: none on success.
    using Done = std::function<void(std::exception_ptr)>;

    // Loads the file (on the worker when given queues); never throws: a failed load shows in
    // restoreFailed and error. Without a keychain or a key loader no key can be had.
    explicit ChatArchive(std::filesystem::path directory, Keychain* keychain = nullptr,
                         const Clock* clock = nullptr, std::optional<std::string> service = std::nullopt,
                         KeyLoader keyLoader = {}, BackgroundQueue* background = nullptr,
                         MainQueue* mainQueue = nullptr);
    virtual ~ChatArchive();

    // Newest first after every write; in the file's order right after loading.
    Published<std::vector<SavedChat>> chats;
    Published<std::optional<std::string>> error;
    // False until the file has been read (or found missing or unreadable).
    Published<bool> ready{false};
    bool restoreFailed() const { return restoreFailed_; }

    // Keeps the turns as the saved chat `id`, replacing an earlier one: the last 100 turns, their
    // capture targets dropped, an unfinished answer marked interrupted. No turns: nothing happens.
    // A failure is a ChatArchiveError, given to `done`; without queues and without `done` it is
    // thrown.
    void save(const Uuid& id, const Uuid& profileID, std::vector<ChatTurn> turns, Done done = {});
    // Remove one saved chat, or every saved chat of a profile, and write the archive.
    virtual void deleteChat(const Uuid& id, Done done = {});
    virtual void deleteChats(const Uuid& profileID, Done done = {});
    // A deleted profile's saved chats go with the rest of its data.
    void eraseProfileData(const Uuid& profileID, Completion done) override;

    // One sealed payload per saved chat of the profile, keyed by the chat's id text; an
    // unchanged chat gives the same bytes again. Throws ICloudSyncFailure(tooLarge), key errors,
    // and ChatArchiveError while the file isn't open (an empty list would read as deletions).
    // Given queues, the payloads are compressed and sealed on the worker: until those of the
    // current list are made this is none, and syncPayloadsMade tells when to ask again (a
    // failure is then thrown here, until the list changes).
    std::optional<std::map<std::string, Bytes>> syncPayloads(const Uuid& profileID);
    sigc::signal<void()> syncPayloadsMade;
    // Merges the chats a synced document carries (a field without bytes removes its chat) and
    // writes when the list changed. The first bad field fails and nothing changes.
    void importSyncPayloads(const SyncDocument& document, const Uuid& profileID, Done done = {});

    // Seals and writes a complete list, then publishes it sorted; fails with ChatArchiveError.
    void write(std::vector<SavedChat> list, Done done = {});
    // Nonce, ciphertext and tag under the local or the sync key, made when missing.
    std::string seal(std::string_view bytes, bool icloud);
    // The key, from this run's cache, the key loader or the keyring; throws ChatKeyError.
    std::string key(bool icloud, bool create);

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& file() const;
    const std::string& keychainService() const;
    const std::string& localAccount() const;

private:
    struct Vault;
    struct Outcome;
    // A change of the worker's list: the list to write, or none to write nothing.
    using Change = std::function<std::optional<std::vector<SavedChat>>(Vault&)>;

    void perform(Change change, Done done);
    void finish(Outcome outcome, const Done& done);
    Date now() const;

    std::filesystem::path directory_;
    const Clock* clock_;
    BackgroundQueue* background_;
    MainQueue* mainQueue_;
    std::shared_ptr<Vault> vault_;
    std::unique_ptr<SerialQueue> worker_;
    bool restoreFailed_ = false;
    // The worker's count of writes, as the last answer to arrive left it.
    unsigned revision_ = 0;
    // By profile: the payloads the worker made at a revision, or why it couldn't.
    struct PreparedPayloads {
        unsigned revision = 0;
        std::map<std::string, Bytes> payloads;
        std::exception_ptr failure;
    };
    std::map<Uuid, PreparedPayloads> prepared_;
    std::set<Uuid> preparing_;
    Lifetime<ChatArchive> lifetime_{this};
};

}  // namespace mirl
