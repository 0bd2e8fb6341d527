#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Bytes.h"
#include "core/base/JsonFwd.h"
#include "core/sync/SyncDocument.h"

namespace mirl {

inline constexpr std::string_view syncRecordType = "MirlSyncDocumentV1";
inline constexpr std::string_view syncKeyFileName = "key.json";
// A record file read from the server is at most this long.
inline constexpr std::size_t syncRecordFileByteLimit = 1000000;

// The two keys a passphrase gives: the record key seals documents, the chat key the saved chats.
struct SyncKeys {
    std::string recordKey;  // 32 bytes
    std::string chatKey;    // 32 bytes
};

// "key.json" in the server folder: how the passphrase becomes the keys, and a sealed constant
// that tells a wrong passphrase from the right one.
struct SyncKeyFile {
    std::int64_t version = 1;
    Bytes salt;
    std::uint64_t n = 131072;
    std::uint64_t r = 8;
    std::uint64_t p = 1;
    Bytes check;

    bool operator==(const SyncKeyFile&) const = default;
};

void toJson(JsonWriter& out, const SyncKeyFile& value);
void fromJson(const JsonIn& in, SyncKeyFile& out);

// A key file read from the server, or none when it is malformed or asks for a cost outside
// the bounds this program derives keys with (a server cannot make it spend gigabytes).
std::optional<SyncKeyFile> decodeSyncKeyFile(std::string_view text);

// A new key file with a random salt at the given cost, and the keys it stands for.
struct NewSyncKeys {
    SyncKeyFile file;
    SyncKeys keys;
};
NewSyncKeys makeSyncKeys(std::string_view passphrase, std::uint64_t n = 131072);
// The keys of a passphrase, or none when the passphrase is not the one the file was made with.
std::optional<SyncKeys> openSyncKeys(const SyncKeyFile& file, std::string_view passphrase);

// AES-256-GCM with a random 12-byte nonce: nonce, ciphertext and tag in one text.
std::string sealSyncData(std::string_view key, std::string_view plaintext, std::string_view associated);
// The plaintext, or none when the data was not sealed with this key and associated text.
std::optional<std::string> unsealSyncData(std::string_view key, std::string_view sealed,
                                          std::string_view associated);

// The file of one record on the server.
std::string encodeSyncRecord(std::string_view name, const SyncDocument& document, std::string_view recordKey);

// A record file as read from the server.
struct ReceivedSyncRecord {
    // False for a file of another record type, which sync leaves alone.
    bool isDocument = false;
    SyncDocument document;
};
// Reads a record file named `name`: checks the envelope, the seal, the payload's size, its
// decoding and the document's limits. Throws invalidData for anything wrong.
ReceivedSyncRecord decodeSyncRecord(std::string_view name, std::string_view file, std::string_view recordKey);

}  // namespace mirl
