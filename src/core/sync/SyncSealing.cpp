/*
 * Derives two keys from a passphrase with scrypt, seals data with AES-256-GCM, and wraps sealed
 * sync documents in a JSON envelope. makeSyncKeys produces the key file; later decodeSyncKeyFile
 * checks its form and openSyncKeys recovers the keys from it. The record key then goes to
 * encodeSyncRecord and decodeSyncRecord. A wrong passphrase or seal gives no value from the lower
 * functions, while a bad record is reported by exception.
 */
#include "core/sync/SyncSealing.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "core/base/Base64.h"
#include "core/base/Json.h"

namespace mirl {

namespace {

constexpr std::size_t sealKeySize = 32;
// Sealed data is laid out as nonce, ciphertext, tag, so it is 28 bytes longer than its plaintext.
// These sizes are part of the stored format.
constexpr std::size_t sealNonceSize = 12;
constexpr std::size_t sealTagSize = 16;
// Both texts belong to the key file format: changing either one makes openSyncKeys reject key
// files that already exist.
constexpr std::string_view keyCheckText = "mirl sync key check";
constexpr std::string_view keyCheckAssociated = "MirlSyncKeyCheckV1";
// scrypt needs 128·n·r·p bytes; the default cost takes 128 MiB.
constexpr std::uint64_t scryptMemoryLimit = 512ULL * 1024 * 1024;

ICloudSyncFailure sealingInvalid() { return ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData); }

// Frees the context on every way out, including the throw after a failed step.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

unsigned char* bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }
const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    // A failure throws, because the buffer still holds zeros and must not serve as a salt or
    // nonce.
    if (RAND_bytes(bytes(out), static_cast<int>(count)) != 1) throw std::runtime_error("No random bytes.");
    return out;
}

// A power of two has a single bit set, so n & (n - 1) is zero: 131072 & 131071 is 0. The ranges
// are tested before the product, which then stays at or below 2^33 and cannot overflow. The
// defaults need 134217728 bytes and pass, while n = 1048576 with r = 8 needs 1 GiB and is refused.
bool costAllowed(std::uint64_t n, std::uint64_t r, std::uint64_t p) {
    bool powerOfTwo = n >= 16384 && n <= 1048576 && (n & (n - 1)) == 0;
    return powerOfTwo && r >= 1 && r <= 16 && p >= 1 && p <= 4 && 128 * n * r * p <= scryptMemoryLimit / 2;
}

// One scrypt run yields 64 bytes: the first half is the record key and the second the chat key.
// Swapping the halves would make existing data unreadable. Salt and cost come from the file, so
// both must be set before the call.
SyncKeys derive(std::string_view passphrase, const SyncKeyFile& file) {
    std::string out(2 * sealKeySize, '\0');
    if (EVP_PBE_scrypt(passphrase.data(), passphrase.size(), bytes(std::string_view(file.salt.value)),
                       file.salt.value.size(), file.n, file.r, file.p, scryptMemoryLimit, bytes(out),
                       out.size()) != 1)
        throw std::runtime_error("The sync keys couldn’t be made.");
    return SyncKeys{out.substr(0, sealKeySize), out.substr(sealKeySize)};
}

}  // namespace

void toJson(JsonWriter& out, const SyncKeyFile& value) {
    out.beginObject();
    putMember(out, "version", value.version);
    putMember(out, "salt", value.salt);
    out.key("n");
    out.unsignedInteger(value.n);
    out.key("r");
    out.unsignedInteger(value.r);
    out.key("p");
    out.unsignedInteger(value.p);
    putMember(out, "check", value.check);
    out.endObject();
}

void fromJson(const JsonIn& in, SyncKeyFile& out) {
    in.requireObject();
    out.version = in.get<std::int64_t>("version");
    out.salt = in.get<Bytes>("salt");
    out.n = readSyncCounter(in.member("n"));
    out.r = readSyncCounter(in.member("r"));
    out.p = readSyncCounter(in.member("p"));
    out.check = in.get<Bytes>("check");
}

std::optional<SyncKeyFile> decodeSyncKeyFile(std::string_view text) {
    // The length is limited before parsing.
    if (text.size() > 4096) return std::nullopt;
    SyncKeyFile file;
    try {
        file = decodeDocument<SyncKeyFile>(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    // The cost is checked here, before any key is derived from the file. The check value is not
    // examined until openSyncKeys, as that needs the passphrase.
    if (file.version != 1 || file.salt.value.size() < 16 || file.salt.value.size() > 64 ||
        !costAllowed(file.n, file.r, file.p))
        return std::nullopt;
    return file;
}

// The cost n should satisfy costAllowed, or the file made here is refused when it is opened: 1024,
// for example, is below the accepted range. r and p keep the file's defaults.
NewSyncKeys makeSyncKeys(std::string_view passphrase, std::uint64_t n) {
    NewSyncKeys made;
    made.file.salt = Bytes{randomBytes(16)};
    made.file.n = n;
    made.keys = derive(passphrase, made.file);
    // Has to come after derive, since the check text is sealed with the new record key.
    made.file.check = Bytes{sealSyncData(made.keys.recordKey, keyCheckText, keyCheckAssociated)};
    return made;
}

std::optional<SyncKeys> openSyncKeys(const SyncKeyFile& file, std::string_view passphrase) {
    // Repeated here because a key file can reach this function without going through
    // decodeSyncKeyFile.
    if (!costAllowed(file.n, file.r, file.p)) return std::nullopt;
    auto keys = derive(passphrase, file);
    // A wrong passphrase derives a different key, so the tag does not match and no keys are
    // returned. A changed check value has the same result.
    auto check = unsealSyncData(keys.recordKey, file.check.value, keyCheckAssociated);
    if (!check || *check != keyCheckText) return std::nullopt;
    return keys;
}

std::string sealSyncData(std::string_view key, std::string_view plaintext, std::string_view associated) {
    if (key.size() != sealKeySize) throw std::invalid_argument("A sealing key has 32 bytes.");
    std::string out = randomBytes(sealNonceSize);
    // The nonce stays at the front while the text grows to its final size: 5 bytes of plaintext
    // give 12 + 5 + 16 = 33. Resizing must precede the calls below, which keep writing through
    // pointers into this buffer.
    out.resize(sealNonceSize + plaintext.size() + sealTagSize);
    Cipher context(EVP_CIPHER_CTX_new());
    int length = 0, finalLength = 0;
    // The order of the steps is fixed: nonce length before key and nonce, associated text before
    // plaintext, and the tag only after the final step. The first failure stops the chain. Lengths
    // are passed as int, so the inputs must fit one.
    bool ok = context &&
              EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, sealNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(out)) == 1 &&
              EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(associated),
                                static_cast<int>(associated.size())) == 1 &&
              EVP_EncryptUpdate(context.get(), bytes(out) + sealNonceSize, &length, bytes(plaintext),
                                static_cast<int>(plaintext.size())) == 1 &&
              EVP_EncryptFinal_ex(context.get(), bytes(out) + sealNonceSize + length, &finalLength) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, sealTagSize,
                                  bytes(out) + sealNonceSize + plaintext.size()) == 1;
    if (!ok) throw std::runtime_error("The sync data couldn’t be sealed.");
    return out;
}

std::optional<std::string> unsealSyncData(std::string_view key, std::string_view sealed,
                                          std::string_view associated) {
    // The minimum of 28 bytes also keeps the subtraction below from wrapping around. Exactly 28 is
    // valid and stands for an empty plaintext.
    if (key.size() != sealKeySize || sealed.size() < sealNonceSize + sealTagSize) return std::nullopt;
    auto cipherText = sealed.substr(sealNonceSize, sealed.size() - sealNonceSize - sealTagSize);
    // Copied because the call that sets the tag takes a writable pointer.
    std::string tag(sealed.substr(sealed.size() - sealTagSize));
    std::string out(cipherText.size(), '\0');
    Cipher context(EVP_CIPHER_CTX_new());
    int length = 0, finalLength = 0;
    // Gives OpenSSL a real output buffer when the plaintext is empty, and for the final step,
    // which adds no bytes in this mode.
    unsigned char spare[16];
    bool ok = context &&
              EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, sealNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(sealed)) == 1 &&
              EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(associated),
                                static_cast<int>(associated.size())) == 1 &&
              EVP_DecryptUpdate(context.get(), out.empty() ? spare : bytes(out), &length, bytes(cipherText),
                                static_cast<int>(cipherText.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, sealTagSize, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(context.get(), spare, &finalLength) == 1;
    // The plaintext is already in the buffer before the final step compares the tag, so it must
    // not be used until the whole chain has succeeded.
    if (!ok) return std::nullopt;
    return out;
}

namespace {

// Binds a payload to its record type and name. Sealing and unsealing must build the same text, so
// a payload copied under another name does not open.
std::string recordAssociated(std::string_view name) {
    return std::string(syncRecordType) + "/" + std::string(name);
}

}  // namespace

std::string encodeSyncRecord(std::string_view name, const SyncDocument& document,
                             std::string_view recordKey) {
    // Only the document is sealed; type and name stay readable in the envelope, where
    // decodeSyncRecord tests them before decrypting.
    auto payload = sealSyncData(recordKey, encodeDocument(document), recordAssociated(name));
    JsonWriter out;
    out.beginObject();
    putMember(out, "recordType", std::string(syncRecordType));
    putMember(out, "recordName", std::string(name));
    putMember(out, "payloadV1", Bytes{std::move(payload)});
    out.endObject();
    return out.take();
}

ReceivedSyncRecord decodeSyncRecord(std::string_view name, std::string_view file,
                                    std::string_view recordKey) {
    if (file.size() > syncRecordFileByteLimit) throw sealingInvalid();
    ReceivedSyncRecord record;
    std::optional<Bytes> payload;
    try {
        JsonDocument envelope(file);
        auto root = envelope.root();
        if (!root.isObject()) throw sealingInvalid();
        auto type = root.optionalMember("recordType");
        // Returns with isDocument still false, before the name or payload is looked at, so a file
        // of another type does not count as an error.
        if (!type || type->stringValue() != std::optional<std::string_view>(syncRecordType)) return record;
        if (root.get<std::string>("recordName") != name) throw sealingInvalid();
        payload = root.get<Bytes>("payloadV1");
    } catch (const JsonError&) {
        throw sealingInvalid();
    }
    if (!isSyncDocumentName(name)) throw sealingInvalid();
    auto plain = unsealSyncData(recordKey, payload->value, recordAssociated(name));
    // This limit applies to the decrypted text, apart from the file limit at the top, and is
    // tested before the document is decoded.
    if (!plain || plain->size() > syncPayloadByteLimit) throw sealingInvalid();
    try {
        record.document = decodeDocument<SyncDocument>(*plain);
    } catch (const JsonError&) {
        throw sealingInvalid();
    }
    validateRemoteDocument(record.document);
    // Set last, so a record marked as a document has passed every check above.
    record.isDocument = true;
    return record;
}

}  // namespace mirl
