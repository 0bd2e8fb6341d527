/*
 * Keeps the saved chats in one encrypted file and turns a profile's chats into sealed sync
 * payloads and back. State is split in two: the Vault, which jobs share under its locks, and
 * main-thread members such as chats, error and ready, which finish updates. A change goes through
 * perform: the file is loaded once, a function returns the next list or nothing, the vault writes
 * it, and an Outcome goes to finish. Given both a background and a main queue, jobs run in order
 * on a serial worker; otherwise they run inside the call. Payloads carry the vault's revision, so
 * a write makes earlier ones stale.
 */
#include "core/ai/ChatArchive.h"

#include <openssl/rand.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "core/base/AtomicFile.h"
#include "core/base/Clock.h"
#include "core/base/Json.h"
#include "core/base/Keychain.h"
#include "core/base/MainQueue.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncSealing.h"

namespace mirl {

namespace {

// Sealed data is laid out as nonce, ciphertext, tag. The two fixed parts add up to 12 + 16 = 28
// bytes, a sum that the error text of chatSealedBox spells out as a number.
constexpr std::size_t archiveNonceSize = 12;
constexpr std::size_t archiveTagSize = 16;
constexpr std::size_t archiveKeySize = 32;
// Reported when the keyring holds no key and none was made. The messages in keychainKey repeat the
// number as text, so the two have to change together.
constexpr int archiveKeyNotFound = -25300;

constexpr const char* archiveRestoreFailedText =
    "saved chats couldn’t be unlocked. the encrypted file has been retained.";
constexpr const char* archiveInterruptedText = "this answer was interrupted.";

// The digest of this text names the keyring account of the local key, so different spellings of
// one folder must give one text: "/data/chats/" and "/data/./chats" both become "/data/chats". The
// root stays "/". Symbolic links aren't resolved, and any change to this normalization would make
// existing files look for their key under another account.
std::string archiveFolderText(const std::filesystem::path& directory) {
    std::string text = std::filesystem::absolute(directory).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// RAND_bytes reports success only with 1. Any other result has to throw, since the string could
// still hold the zeros it was filled with.
std::string newArchiveKey() {
    std::string key(archiveKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), archiveKeySize) != 1)
        throw ChatKeyError("a key for the saved chats couldn’t be made.", -1);
    return key;
}

// A saved turn as the archive keeps it.
ChatTurn archivedTurn(ChatTurn turn) {
    // An answer that was still running when the chat was saved can't go on after a restart, so it
    // gets an error text to show. An error the turn already has is kept.
    turn.captureTarget.reset();
    if (!turn.complete && !turn.error) turn.error = archiveInterruptedText;
    return turn;
}

// What stays on this computer: attachments, screenshots and the account.
SavedChat withoutComputerParts(SavedChat chat) {
    for (auto& turn : chat.turns) {
        turn.images.clear();
        turn.documents.reset();
        turn.capture.reset();
        turn.accountID.reset();
    }
    return chat;
}

}  // namespace

// Splits by length alone and decrypts nothing. With 100 bytes the parts are 12, 72 and 16 long;
// with exactly 28 the middle part is empty, which is still accepted.
ChatSealedBox chatSealedBox(std::string_view sealed) {
    if (sealed.size() < archiveNonceSize + archiveTagSize)
        throw ChatSealError("the sealed data is too short: it has " + std::to_string(sealed.size()) +
                            " bytes, at least 28 are needed.");
    return {sealed.substr(0, archiveNonceSize),
            sealed.substr(archiveNonceSize, sealed.size() - archiveNonceSize - archiveTagSize),
            sealed.substr(sealed.size() - archiveTagSize)};
}

// The negative window size makes zlib write a bare deflate stream, without header or checksum;
// inflateRaw has to pass the same -15. Changes to the data are caught by the sealing around it,
// not here.
std::string deflateRaw(std::string_view bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("the chat couldn’t be compressed.");
    // deflateBound gives the largest size the result can have for this input, so one call with
    // Z_FINISH is enough and no output loop is needed. The string is cut to the real size
    // afterwards.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // The status is checked only after this, so zlib's memory is released on failure as well.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("the chat couldn’t be compressed.");
    return out;
}

// Inflates in steps of 64 KiB and checks the limit after each one, so a small payload that would
// expand enormously is stopped early. The result holds at most limit + 65536 bytes when it throws.
std::string inflateRaw(std::string_view bytes, std::size_t limit) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) throw std::runtime_error("the chat couldn’t be decompressed.");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char chunk[65536];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        out.append(chunk, sizeof chunk - stream.avail_out);
        // One byte past the limit is enough to know; the rest is never inflated.
        if (out.size() > limit) {
            inflateEnd(&stream);
            throw ICloudSyncFailure(ICloudSyncFailure::Kind::tooLarge);
        }
        // The input is used up and zlib left room in the chunk, so it has nothing more to give:
        // the stream was cut off before its end marker. A full chunk isn't treated this way,
        // because output may still be pending.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("the chat couldn’t be decompressed: the data is damaged.");
    return out;
}

std::string encodeSavedChats(const std::vector<SavedChat>& chats) { return encodeDocument(chats); }

std::vector<SavedChat> decodeSavedChats(std::string_view json) {
    return decodeDocument<std::vector<SavedChat>>(json);
}

// What the worker keeps: the file, the keys, the list in the file's order and the sync payloads
// made from it. Jobs touch it one at a time; the keys are also read by callers of seal and key,
// hence their lock.
struct ChatArchive::Vault {
    std::filesystem::path file;
    Keychain* keychain = nullptr;
    std::string keychainService;
    std::string localAccount;
    KeyLoader keyLoader;
    std::mutex keysLock;
    // By the icloud flag: true for the key of the sync payloads, false for the key of the local
    // file. Only keys that passed the length check get in.
    std::map<bool, std::string> unlockedKeys;
    std::vector<SavedChat> list;
    // Once set it stays set for the life of the vault, and write refuses everything meanwhile.
    bool restoreFailed = false;
    // Counts the writes, so a payload made from an older list is known as stale.
    unsigned revision = 0;
    // By chat, the last sync payload made and the save it was made from.
    struct MadePayload {
        Date updatedAt;
        Bytes payload;
    };
    std::map<Uuid, MadePayload> payloads;
    // Held by every job while it runs: without queues, jobs run in their callers' threads.
    std::mutex work;
    bool loaded = false;

    // A file that is there but can't be opened is a restore failure, the file kept. Once only:
    // every job loads first, whichever comes first.
    void load() {
        if (loaded) return;
        // Set before the attempt, so a failed load isn't tried again by the next job.
        loaded = true;
        std::error_code missing;
        // Only a file that is known to be absent counts as an empty archive. If the check itself
        // fails, for example for lack of permission, loading goes on, and an error there ends as a
        // restore failure instead of an empty list that a save could write over the file.
        if (!std::filesystem::exists(file, missing) && !missing) return;
        try {
            auto size = std::filesystem::file_size(file);
            if (size > chatArchiveByteLimit) throw FileError("the saved chats file is too large.", EFBIG);
            auto sealed = readFile(file);
            // Opened without making a key: a fresh key could never open a file that already
            // exists.
            list = decodeSavedChats(open(sealed, false, false));
        } catch (const std::exception&) {
            restoreFailed = true;
            list.clear();
        }
    }

    // Throws what refused the write; the list and the file stay as they were.
    void write(std::vector<SavedChat> next) {
        expectBackgroundJob("ChatArchive::Vault::write");
        // After a failed load the list is empty. Writing it, or one chat added to it, would
        // replace the file whose chats are still locked inside.
        if (restoreFailed)
            throw FileError(
                "the file “chats-v1.encrypted” couldn’t be opened because you don’t have "
                "permission to view it.",
                EACCES);
        auto json = encodeSavedChats(next);
        // The load refuses a sealed file past the limit: writing one would lose every save of
        // the next run.
        if (json.size() + archiveNonceSize + archiveTagSize > chatArchiveByteLimit)
            throw FileError(
                "the file “chats-v1.encrypted” couldn’t be saved because there isn’t enough space.", ENOSPC);
        // A list the next start can't read would cost every saved chat: refuse it instead.
        try {
            decodeSavedChats(json);
        } catch (const JsonError& e) {
            throw std::runtime_error(std::string("a chat couldn’t be read back: ") + e.what());
        }
        auto sealed = seal(json, false);
        writeFileAtomically(file, sealed, 0600);
        if (::chmod(file.c_str(), 0600) != 0)
            throw FileError("the file “chats-v1.encrypted” couldn’t be given its permissions.", errno);
        // The list and the revision move on only after the file is written, so later jobs never
        // build on a change that was refused.
        list = std::move(next);
        ++revision;
    }

    // Makes the payloads of one profile, by chat ID as text. A chat whose updatedAt equals that of
    // its last payload reuses it and skips compressing and sealing; a change to a chat therefore
    // has to come with a new updatedAt to reach the other computers. One chat that is too large
    // fails the whole call, though payloads made before it stay remembered.
    std::map<std::string, Bytes> makePayloads(const Uuid& profileID) {
        std::map<std::string, Bytes> result;
        for (const auto& chat : list) {
            if (chat.profileID != profileID) continue;
            auto made = payloads.find(chat.id);
            if (made != payloads.end() && made->second.updatedAt == chat.updatedAt) {
                result[chat.id.toString()] = made->second.payload;
                continue;
            }
            auto json = encodeDocument(withoutComputerParts(chat));
            // Compressed first, because sealed bytes look random and hardly shrink.
            // importSyncPayloads undoes the steps in reverse order.
            Bytes payload{seal(deflateRaw(json), true)};
            if (payload.value.size() >= chatSyncPayloadLimit)
                throw ICloudSyncFailure(ICloudSyncFailure::Kind::tooLarge);
            payloads[chat.id] = {chat.updatedAt, payload};
            result[chat.id.toString()] = std::move(payload);
        }
        return result;
    }

    std::string seal(std::string_view bytes, bool icloud) {
        return sealSyncData(key(icloud, true), bytes, "");
    }

    std::string open(std::string_view sealed, bool icloud, bool create) {
        // Called only for its length check: data that is too short fails here, before a key is
        // looked up.
        chatSealedBox(sealed);
        auto plain = unsealSyncData(key(icloud, create), sealed, "");
        if (!plain)
            throw ChatSealError(
                "the sealed data couldn’t be opened: it was sealed under another key or changed.");
        return std::move(*plain);
    }

    // The lock is held through the loader or the keyring read, so two threads asking at once can't
    // both make a key. A failure isn't remembered, and the next call tries again.
    std::string key(bool icloud, bool create) {
        std::lock_guard guard(keysLock);
        if (auto found = unlockedKeys.find(icloud); found != unlockedKeys.end()) return found->second;
        // A key loader replaces the keyring entirely, which is why the length is checked here too
        // and not just in keychainKey.
        std::string made = keyLoader ? keyLoader(icloud, create) : keychainKey(icloud, create);
        if (made.size() != archiveKeySize)
            throw ChatKeyError("the key of the saved chats isn’t usable (status 0).", 0);
        unlockedKeys[icloud] = made;
        return made;
    }

    std::string keychainKey(bool icloud, bool create) {
        if (!keychain) throw ChatKeyError("no login keyring holds the key of the saved chats.", -1);
        // The sync key has one fixed account name, while each archive folder has a local key of
        // its own.
        const std::string account = icloud ? std::string(chatVaultSyncAccount) : localAccount;
        auto stored = keychain->read(keychainService, account);
        if (!stored) {
            if (!create)
                throw ChatKeyError("the key of the saved chats isn’t in the login keyring (status -25300).",
                                   archiveKeyNotFound);
            // The keyring replaces an item instead of refusing a second one: a key is made only after
            // a read found none, and what is stored afterwards is the key, so a writer that came
            // first wins.
            keychain->save(keychainService, account, newArchiveKey());
            stored = keychain->read(keychainService, account);
            if (!stored)
                throw ChatKeyError("the key of the saved chats isn’t in the login keyring (status -25300).",
                                   archiveKeyNotFound);
        }
        if (stored->size() != archiveKeySize)
            throw ChatKeyError("the key of the saved chats isn’t usable (status 0).", 0);
        return *stored;
    }
};

// What one job found, taken to the main thread.
struct ChatArchive::Outcome {
    std::exception_ptr failure;
    // The text of a refused write.
    std::optional<std::string> writeError;
    // The list after a write (or the load), and whether it came from a write.
    std::optional<std::vector<SavedChat>> list;
    // Tells finish whether the list is a new one to publish or merely the list as it stood after a
    // job that wrote nothing.
    bool written = false;
    bool restoreFailed = false;
    unsigned revision = 0;
};

// One queue without the other is treated as none, since the worker needs the main queue to bring
// its outcomes back. The vault has to be filled in completely before perform is called, because a
// worker may start on it at once. Without a worker the archive is already loaded when the
// constructor returns.
ChatArchive::ChatArchive(std::filesystem::path directory, Keychain* keychain, const Clock* clock,
                         std::optional<std::string> service, KeyLoader keyLoader, BackgroundQueue* background,
                         MainQueue* mainQueue)
    : directory_(std::move(directory)),
      clock_(clock),
      background_(background && mainQueue ? background : nullptr),
      mainQueue_(background && mainQueue ? mainQueue : nullptr),
      vault_(std::make_shared<Vault>()) {
    vault_->file = directory_ / chatArchiveFileName;
    vault_->keychain = keychain;
    vault_->keychainService = service.value_or(std::string(chatVaultKeychainService));
    vault_->localAccount = hexDigest(archiveFolderText(directory_));
    vault_->keyLoader = std::move(keyLoader);
    if (background_) worker_ = std::make_unique<SerialQueue>(*background_);
    perform(
        [](Vault& vault) -> std::optional<std::vector<SavedChat>> {
            vault.load();
            return std::nullopt;
        },
        [](std::exception_ptr) {});
}

// Jobs hold the vault by shared pointer and can outlive the archive; ending the lifetime makes
// their posted outcomes find nobody and be dropped.
ChatArchive::~ChatArchive() { lifetime_.end(); }

const std::filesystem::path& ChatArchive::file() const { return vault_->file; }
const std::string& ChatArchive::keychainService() const { return vault_->keychainService; }
const std::string& ChatArchive::localAccount() const { return vault_->localAccount; }

Date ChatArchive::now() const {
    return clock_ ? clock_->now() : Date::fromSystemTime(std::chrono::system_clock::now());
}

// The change gets the vault as it is when the job runs, not when it was asked, so two saves queued
// together build on each other. Returning nothing means that no write takes place.
void ChatArchive::perform(Change change, Done done) {
    auto job = [vault = vault_, change = std::move(change)] {
        std::lock_guard working(vault->work);
        vault->load();
        Outcome outcome;
        try {
            auto next = change(*vault);
            if (next) {
                try {
                    vault->write(std::move(*next));
                } catch (const std::exception& e) {
                    // Only a refused write gets a text for the error shown to the user. An
                    // exception from the change itself, such as a damaged sync payload, reaches
                    // just the failure.
                    std::string message = std::string("chat couldn’t be saved: ") + e.what();
                    outcome.writeError = message;
                    throw ChatArchiveError(message);
                }
                outcome.written = true;
            }
            outcome.list = vault->list;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        outcome.restoreFailed = vault->restoreFailed;
        outcome.revision = vault->revision;
        return outcome;
    };
    if (!worker_) {
        // The job runs in the caller's thread, marked as a background job because Vault::write
        // expects one, and finish follows before the call returns.
        Outcome outcome;
        runAsBackgroundJob([&] { outcome = job(); });
        return finish(std::move(outcome), done);
    }
    worker_->run([job = std::move(job), done = std::move(done), queue = mainQueue_, weak = lifetime_.weak()] {
        auto outcome = std::make_shared<Outcome>(job());
        queue->post([weak, outcome, done] {
            if (auto* self = Lifetime<ChatArchive>::get(weak)) self->finish(std::move(*outcome), done);
        });
    });
}

// Publishes an outcome on the main thread. The first one is that of the load started by the
// constructor, which sets ready. A successful write clears an earlier error text, while a job that
// wrote nothing leaves it alone.
void ChatArchive::finish(Outcome outcome, const Done& done) {
    revision_ = outcome.revision;
    if (!ready.get()) {
        restoreFailed_ = outcome.restoreFailed;
        if (restoreFailed_) error = std::optional<std::string>(archiveRestoreFailedText);
        // Right after loading the list keeps the file's order.
        if (outcome.list && !outcome.written) chats = *outcome.list;
        ready = true;
    }
    if (outcome.writeError) error = outcome.writeError;
    if (outcome.written && outcome.list) {
        auto list = std::move(*outcome.list);
        // Only the published list is sorted, newest first; the vault keeps the file's order. Chats
        // saved at the same moment keep their relative order.
        std::stable_sort(list.begin(), list.end(),
                         [](const SavedChat& a, const SavedChat& b) { return a.updatedAt > b.updatedAt; });
        chats = std::move(list);
        if (error.get()) error = std::optional<std::string>();
    }
    // The failure goes to the handler if there is one. Without a handler it is thrown to the
    // caller, but only when the job ran inside the call; from a worker nobody is there to catch
    // it, and a refused write then shows only in error.
    if (done) return done(outcome.failure);
    if (outcome.failure && !worker_) std::rethrow_exception(outcome.failure);
}

void ChatArchive::save(const Uuid& id, const Uuid& profileID, std::vector<ChatTurn> turns, Done done) {
    // Nothing to save counts as success, and a chat already saved under this ID stays as it is.
    if (turns.empty()) {
        if (done) done(nullptr);
        return;
    }
    // The time is taken when the save is asked, so waiting behind other jobs doesn't make the chat
    // look newer.
    SavedChat chat{id, profileID, now(), {}};
    // Only the latest turns are kept. If the limit were 3, a chat of 5 turns would be saved with
    // its third, fourth and fifth.
    auto first = turns.size() > savedChatTurnLimit ? turns.end() - savedChatTurnLimit : turns.begin();
    for (auto it = first; it != turns.end(); ++it) chat.turns.push_back(archivedTurn(std::move(*it)));
    perform(
        [chat = std::move(chat)](Vault& vault) -> std::optional<std::vector<SavedChat>> {
            auto list = vault.list;
            // The earlier save is removed and the new one added at the end, so an ID appears once
            // and the file's order follows the last save.
            std::erase_if(list, [&](const SavedChat& c) { return c.id == chat.id; });
            list.push_back(chat);
            return list;
        },
        std::move(done));
}

void ChatArchive::deleteChat(const Uuid& id, Done done) {
    perform(
        [id](Vault& vault) -> std::optional<std::vector<SavedChat>> {
            auto list = vault.list;
            std::erase_if(list, [&](const SavedChat& c) { return c.id == id; });
            return list;
        },
        std::move(done));
}

void ChatArchive::deleteChats(const Uuid& profileID, Done done) {
    perform(
        [profileID](Vault& vault) -> std::optional<std::vector<SavedChat>> {
            // An archive never written holds nothing to remove; writing it would make a key for
            // nothing.
            std::error_code ignored;
            // A failed restore also has an empty list, but must not pass as nothing to delete: it
            // goes on to write, whose refusal tells the caller that the data is still there.
            if (!vault.restoreFailed && vault.list.empty() && !std::filesystem::exists(vault.file, ignored))
                return std::nullopt;
            auto list = vault.list;
            std::erase_if(list, [&](const SavedChat& c) { return c.profileID == profileID; });
            return list;
        },
        std::move(done));
}

void ChatArchive::eraseProfileData(const Uuid& profileID, Completion done) {
    try {
        deleteChats(profileID, done);
    } catch (...) {
        done(std::current_exception());
    }
}

// Replaces the whole list, whatever the vault holds by then, including the results of jobs queued
// earlier.
void ChatArchive::write(std::vector<SavedChat> list, Done done) {
    perform([list = std::move(list)](Vault&) -> std::optional<std::vector<SavedChat>> { return list; },
            std::move(done));
}

std::string ChatArchive::seal(std::string_view bytes, bool icloud) { return vault_->seal(bytes, icloud); }

std::string ChatArchive::key(bool icloud, bool create) { return vault_->key(icloud, create); }

// With a worker, an empty result means the payloads are still being made: the caller waits for
// syncPayloadsMade and asks again. Without one they are made within the call, and failures are
// thrown directly.
std::optional<std::map<std::string, Bytes>> ChatArchive::syncPayloads(const Uuid& profileID) {
    if (!ready.get()) throw ChatArchiveError("saved chats aren’t open yet.");
    if (restoreFailed_) throw ChatArchiveError(archiveRestoreFailedText);
    if (!worker_) {
        std::lock_guard working(vault_->work);
        return vault_->makePayloads(profileID);
    }
    // Payloads made at revision 4 are no longer used once a write has brought revision_ to 5. A
    // failure is kept the same way and thrown again for as long as the revision stands, so a chat
    // that is too large isn't sealed anew at each request.
    if (auto found = prepared_.find(profileID);
        found != prepared_.end() && found->second.revision == revision_) {
        if (found->second.failure) std::rethrow_exception(found->second.failure);
        return found->second.payloads;
    }
    // Compressing and sealing every chat of a profile, and the keyring read of the sync key,
    // would hold the window: the worker makes them after the writes asked before.
    if (preparing_.insert(profileID).second)
        worker_->run([vault = vault_, profileID, queue = mainQueue_, weak = lifetime_.weak()] {
            auto made = std::make_shared<PreparedPayloads>();
            {
                std::lock_guard working(vault->work);
                vault->load();
                try {
                    made->payloads = vault->makePayloads(profileID);
                } catch (...) {
                    made->failure = std::current_exception();
                }
                // Read while the vault is still locked, so the number belongs to exactly the list
                // the payloads were made from.
                made->revision = vault->revision;
            }
            queue->post([weak, profileID, made] {
                auto* self = Lifetime<ChatArchive>::get(weak);
                if (!self) return;
                // Both maps are updated before the signal, because a listener may call
                // syncPayloads again at once and must find the result, or be able to start a new
                // job if a write came in between.
                self->preparing_.erase(profileID);
                self->prepared_[profileID] = std::move(*made);
                self->syncPayloadsMade.emit();
            });
        });
    return std::nullopt;
}

// Merges a profile's synced chats into a copy of the list. Any payload that can't be opened or
// doesn't fit throws before the write, so a document is taken over as a whole or not at all.
void ChatArchive::importSyncPayloads(const SyncDocument& document, const Uuid& profileID, Done done) {
    perform(
        [document, profileID](Vault& vault) -> std::optional<std::vector<SavedChat>> {
            auto working = vault.list;
            for (const auto& [name, field] : document.fields) {
                auto id = Uuid::fromString(name);
                if (!id) throw ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData);
                // A name without a value is a deletion. It removes the chat only if it belongs to
                // this profile.
                if (!field.value) {
                    std::erase_if(
                        working, [&](const SavedChat& c) { return c.id == *id && c.profileID == profileID; });
                    continue;
                }
                const std::string& bytes = field.value->value;
                if (bytes.size() > chatSyncPayloadLimit)
                    throw ICloudSyncFailure(ICloudSyncFailure::Kind::tooLarge);
                // No sync key is made here: without the key the payload was sealed under, a new
                // one would be of no use.
                auto json = inflateRaw(vault.open(bytes, true, false), chatSyncInflatedLimit);
                auto incoming = decodeDocument<SavedChat>(json);
                // The ID and profile inside the payload must match the name and profile it was
                // filed under, so a payload can't pass for another chat.
                if (incoming.id != *id || incoming.profileID != profileID ||
                    incoming.turns.size() > savedChatTurnLimit)
                    throw ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData);
                for (auto& turn : incoming.turns) turn.accountID.reset();
                auto local = std::find_if(working.begin(), working.end(),
                                          [&](const SavedChat& c) { return c.id == *id; });
                if (local != working.end()) {
                    // The newer save wins, and on equal times the local one stays, which also
                    // spares chats that came back unchanged.
                    if (local->updatedAt >= incoming.updatedAt) continue;
                    for (auto& turn : incoming.turns) {
                        auto same = std::find_if(local->turns.begin(), local->turns.end(),
                                                 [&](const ChatTurn& t) { return t.id == turn.id; });
                        if (same == local->turns.end()) continue;
                        // Payloads travel without attachments, screenshots and accounts, so they
                        // are carried over from the local turn with the same ID. Otherwise a newer
                        // version from another computer would erase them here.
                        turn.accountID = same->accountID;
                        turn.images = same->images;
                        turn.documents = same->documents;
                        turn.capture = same->capture;
                    }
                }
                std::erase_if(working, [&](const SavedChat& c) { return c.id == *id; });
                working.push_back(std::move(incoming));
            }
            // Compared in encoded form, which covers each saved field. A document that changes
            // nothing causes no write, so the revision stays and prepared payloads remain valid.
            if (encodeSavedChats(working) == encodeSavedChats(vault.list)) return std::nullopt;
            return working;
        },
        std::move(done));
}

}  // namespace mirl
