/*
 * Checks the signatures and identity of a CRX3 package and gives back its ZIP part, with small
 * helpers around that for reading a package file and for store identifiers and addresses. `verify`
 * leads: it checks the fixed preamble, parses the header as protobuf, then takes each proof
 * through key decoding, signature check and key digest. The parsers answer views into the bytes
 * they are given, so the package must stay in place until `verify` copies its result. A check that
 * fails throws PackageError, and no partial result is given.
 */
#include "core/extensions/CRXVerifier.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/base/UserDefaults.h"
#include "core/extensions/FileAccessError.h"

namespace mirl::CRXVerifier {

namespace {

const char* const sizeLimitText = "This extension package exceeds mirl's 256 MB limit.";
const char* const missingIdentityText = "Missing signed CRX identity.";
const char* const incompleteSignatureText = "Incomplete CRX signature.";
const char* const verificationFailedText = "CRX3 signature verification failed.";
const char* const truncatedProtobufText = "Truncated protobuf.";
const char* const damagedPackageText = "The extension package is damaged or incomplete: download it again.";

// Field numbers in the CRX3 header. A proof's field also decides which key algorithm
// `decodePublicKey` demands of it.
constexpr std::uint32_t rsaProofField = 2;
constexpr std::uint32_t ecdsaProofField = 3;
constexpr std::uint32_t signedHeaderDataField = 10000;

// The DER contents of the object identifiers a proof's key may carry.
constexpr std::string_view rsaEncryptionOID{"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9};
constexpr std::string_view ecPublicKeyOID{"\x2A\x86\x48\xCE\x3D\x02\x01", 7};
constexpr std::string_view prime256v1OID{"\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8};

// OpenSSL objects are held through these deleters because the checks throw, and a key or context
// must be freed on that path too.
struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Each byte carries seven bits, lowest group first, and its high bit says that another byte
// follows. The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300. `position` ends just past the
// integer.
std::uint64_t readVarint(std::string_view message, std::size_t& position) {
    std::uint64_t value = 0;
    for (int index = 0;; ++index) {
        if (position >= message.size()) throw PackageError(truncatedProtobufText);
        if (index == 10) throw PackageError("Invalid protobuf integer.");
        auto byte = static_cast<unsigned char>(message[position++]);
        // The tenth byte is shifted by 63, so only its lowest bit still fits in 64 bits.
        if (index == 9 && (byte & 0x7F) > 1) throw PackageError("Overflowing protobuf integer.");
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * index);
        if (!(byte & 0x80)) return value;
    }
}

// When a field that should be single is repeated, protobuf lets the last one win. The view
// answered points into the parsed message and not into the map, so the map may be a temporary.
std::optional<std::string_view> lastValue(
    const std::map<std::uint32_t, std::vector<std::string_view>>& fields, std::uint32_t number) {
    auto found = fields.find(number);
    if (found == fields.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

// Hashes the parts as if they were joined. Once a step fails, `ok` keeps the later ones from
// running, a null context included, and the end throws instead of answering a wrong digest.
std::string sha256(std::initializer_list<std::string_view> parts) {
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    std::string digest(32, '\0');
    unsigned int length = 0;
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    for (auto part : parts) ok = ok && EVP_DigestUpdate(context.get(), part.data(), part.size()) == 1;
    ok = ok &&
         EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) == 1;
    if (!ok || length != 32) throw PackageError(verificationFailedText);
    return digest;
}

// The signed message is its prefix, the signed header data and the ZIP bytes; they are fed to
// the check one after another, so the package is never copied for it.
bool signatureVerifies(EVP_PKEY* key, std::string_view signature, std::string_view prefix,
                       std::string_view signedData, std::string_view zip) {
    // A failure to set up or feed the check counts as a signature that doesn't verify. The key's
    // type picks the scheme; for RSA, OpenSSL's default is PKCS #1 v1.5 padding.
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1)
        return false;
    for (auto part : {prefix, signedData, zip}) {
        if (EVP_DigestVerifyUpdate(context.get(), part.data(), part.size()) != 1) return false;
    }
    // OpenSSL answers 1 for a match, 0 for a mismatch and possibly a negative number for an error,
    // so the result is compared with 1 and not taken as a truth value.
    return EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                 signature.size()) == 1;
}

// Two digits make a byte: "61" gives 6 * 16 + 1 = 97. An odd length or any other character gives
// none, while empty text gives an empty string, so callers check the size they need.
std::optional<std::string> hexBytes(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigitValue(hex[i]), low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// Whether the archive holds a whole ZIP end-of-directory record where one ends an archive (within
// its last 64 KB and the record's own size): a package cut off on its way has lost it.
bool zipHasItsEnd(std::string_view zip) {
    constexpr std::size_t recordSize = 22;
    if (zip.size() < recordSize) return false;
    // The record may be followed by a comment of up to 65,535 bytes. For an archive of 100,000
    // bytes the scan covers offsets 99,978 down to 34,443; a small archive is scanned down to 0,
    // which also avoids wrapping below zero.
    std::size_t lowest = zip.size() - recordSize > 0xFFFF ? zip.size() - recordSize - 0xFFFF : 0;
    // The test comes before the decrement, so the first offset tried is size - 22, where a whole
    // record just fits, and `lowest` itself is still tried.
    for (std::size_t at = zip.size() - recordSize + 1; at-- > lowest;)
        if (zip.substr(at, 4) == std::string_view("PK\x05\x06", 4)) return true;
    return false;
}

// An identifier is 16 bytes written as two letters each, the form `extensionID` produces.
bool isStoreIdentifier(std::string_view text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

}  // namespace

std::string defaultPublisherKeyHash() {
    // Decoded once and kept. The dereference relies on the literal being an even number of hex
    // digits.
    static const std::string hash =
        *hexBytes("61f7f2a6bfcf74cd0bc1fe2497cc9b04254c658f79f2145392867ea8366367cf");
    return hash;
}

std::string publisherKeyHash(const UserDefaults* defaults) {
    if (defaults) {
        if (auto text = defaults->string("mirl.extensions.publisherKeyHash")) {
            auto bytes = hexBytes(*text);
            // A setting that isn't exactly 32 bytes of hex is passed over, and the built-in hash
            // is used.
            if (bytes && bytes->size() == 32) return *bytes;
        }
    }
    return defaultPublisherKeyHash();
}

// Goes from the highest byte down, so 10 02 00 00 reads as 0x210 = 528. The four bytes at `offset`
// must exist, as nothing here checks it; `verify` requires 12 bytes before it reads at 4 and 8.
std::uint32_t readUInt32LE(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The high half of a byte comes first: 0x3F becomes "dp", since d is the letter for 3 and p the
// one for 15.
std::string extensionID(std::string_view crxID) {
    std::string id;
    id.reserve(crxID.size() * 2);
    for (char c : crxID) {
        auto byte = static_cast<unsigned char>(c);
        id.push_back(static_cast<char>('a' + (byte >> 4)));
        id.push_back(static_cast<char>('a' + (byte & 0x0F)));
    }
    return id;
}

// A tag holds the wire type in its low three bits and the field number above them, so tag 18 is
// field 2 with wire type 2. Only length-delimited values are kept; the others are checked and
// stepped over. The views live as long as `message`.
std::map<std::uint32_t, std::vector<std::string_view>> protobufFields(std::string_view message) {
    std::map<std::uint32_t, std::vector<std::string_view>> fields;
    std::size_t position = 0, count = 0;
    while (position < message.size()) {
        // Skipped fields count too, which bounds the work for a message made of many tiny ones.
        if (++count > maximumProtobufFields) throw PackageError("Oversized protobuf.");
        std::uint64_t tag = readVarint(message, position);
        std::uint64_t number = tag >> 3;
        // The upper bound, 2^29 - 1, is protobuf's largest field number; it also makes the cast to
        // 32 bits below lossless.
        if (number < 1 || number > 0x1FFFFFFF) throw PackageError("Invalid protobuf field.");
        switch (tag & 7) {
            case 0:
                readVarint(message, position);
                break;
            case 1:
            case 5: {
                std::size_t width = (tag & 7) == 1 ? 8 : 4;
                // `position` never passes the end, so this subtraction can't wrap.
                if (message.size() - position < width) throw PackageError(truncatedProtobufText);
                position += width;
                break;
            }
            case 2: {
                std::uint64_t length = readVarint(message, position);
                // The length can be any 64-bit value. It is compared with what remains because
                // `position + length` could wrap and seem to fit.
                if (length > message.size() - position) throw PackageError("Invalid protobuf length.");
                fields[static_cast<std::uint32_t>(number)].push_back(message.substr(position, length));
                position += length;
                break;
            }
            // This includes the old group types 3 and 4, which have no length to skip by.
            default:
                throw PackageError("Unsupported protobuf wire type.");
        }
    }
    return fields;
}

// Reads a tag byte, a length and the contents. A first length byte below 0x80 is the length
// itself; otherwise its low seven bits tell how many big-endian length bytes follow, so 82 01 22
// means 0x0122 = 290 bytes. `position` is then at the next sibling element.
std::string_view readDERElement(std::string_view bytes, std::size_t& position, unsigned char tag) {
    if (position > bytes.size() || bytes.size() - position < 2 ||
        static_cast<unsigned char>(bytes[position]) != tag)
        throw PackageError("Malformed public-key DER.");
    auto first = static_cast<unsigned char>(bytes[position + 1]);
    position += 2;
    std::size_t length = first;
    if (first >= 0x80) {
        std::size_t count = first & 0x7F;
        if (count < 1 || count > 4 || bytes.size() - position < count || bytes[position] == 0)
            throw PackageError("Invalid DER length.");
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = (length << 8) | static_cast<unsigned char>(bytes[position + i]);
        position += count;
        // DER allows one encoding for a length. 81 7F is refused because 7F alone says the same,
        // just as a leading zero length byte is refused above.
        if (length <= 127) throw PackageError("Noncanonical DER length.");
    }
    if (bytes.size() - position < length) throw PackageError("Truncated DER.");
    auto contents = bytes.substr(position, length);
    position += length;
    return contents;
}

// Walks the key's structure by hand first: an outer sequence with an algorithm sequence and a bit
// string, and nothing left over at either level. Only then does OpenSSL decode the same bytes.
EVP_PKEY* decodePublicKey(std::string_view subjectPublicKeyInfo, bool rsa) {
    std::size_t position = 0;
    auto outer = readDERElement(subjectPublicKeyInfo, position, 0x30);
    if (position != subjectPublicKeyInfo.size()) throw PackageError("Trailing public-key bytes.");
    std::size_t inOuter = 0;
    auto algorithmIdentifier = readDERElement(outer, inOuter, 0x30);
    std::size_t inAlgorithm = 0;
    auto algorithm = readDERElement(algorithmIdentifier, inAlgorithm, 0x06);
    if (algorithm != (rsa ? rsaEncryptionOID : ecPublicKeyOID))
        throw PackageError("Wrong CRX key algorithm.");
    if (rsa) {
        // RSA takes no parameters: they may be absent, or an explicit NULL element, which must be
        // empty.
        if (inAlgorithm < algorithmIdentifier.size() &&
            !readDERElement(algorithmIdentifier, inAlgorithm, 0x05).empty())
            throw PackageError("Invalid RSA parameters.");
    } else if (readDERElement(algorithmIdentifier, inAlgorithm, 0x06) != prime256v1OID) {
        throw PackageError("CRX ECDSA requires P-256.");
    }
    if (inAlgorithm != algorithmIdentifier.size()) throw PackageError("Unexpected key parameters.");
    auto bits = readDERElement(outer, inOuter, 0x03);
    // The first byte of a bit string counts the unused bits at its end. A key is whole bytes, so
    // it must be zero.
    if (inOuter != outer.size() || bits.empty() || bits[0] != 0)
        throw PackageError("Invalid public-key bits.");

    const auto* cursor = reinterpret_cast<const unsigned char*>(subjectPublicKeyInfo.data());
    // `d2i_PUBKEY` moves `cursor` past what it consumed, so comparing it with the end shows
    // whether the whole input was used.
    PKey key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(subjectPublicKeyInfo.size())));
    bool fits = key && cursor == reinterpret_cast<const unsigned char*>(subjectPublicKeyInfo.data()) +
                                     subjectPublicKeyInfo.size();
    if (fits && rsa) fits = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA;
    if (fits && !rsa) {
        char group[32] = {};
        // The curve is asked of the decoded key as well, so the answer doesn't rest on the walk
        // above alone.
        fits = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_EC &&
               EVP_PKEY_get_group_name(key.get(), group, sizeof group, nullptr) == 1 &&
               std::strcmp(group, "prime256v1") == 0;
    }
    if (!fits) throw PackageError("Unable to decode CRX public key.");
    // Ownership passes to the caller here; until this point a throw frees the key.
    return key.release();
}

Verified verify(std::string_view package, const std::optional<std::string>& expectedID,
                bool requirePublisherProof, std::string_view publisherKeyHash) {
    if (package.size() > maximumPackageSize) throw PackageError(sizeLimitText);
    // The preamble is 12 bytes: the magic text, the version and the header length, four bytes
    // each.
    if (package.size() < 12 || package.substr(0, 4) != "Cr24" || readUInt32LE(package, 4) != 3)
        throw PackageError("Only bounded CRX3 packages are supported.");
    std::size_t headerLength = readUInt32LE(package, 8);
    // The comparison includes equality so that at least one byte is left for the archive: with a
    // header of 500 bytes, a package of 512 is refused and one of 513 goes on.
    if (headerLength < 1 || headerLength > maximumHeaderLength || 12 + headerLength >= package.size())
        throw PackageError("Invalid CRX3 header length.");
    auto header = package.substr(12, headerLength);
    auto zip = package.substr(12 + headerLength);

    // A ZIP reader that scans for its directory from either end could take one of these for the
    // archive's own, so none may hide in the header.
    for (std::string_view token : {std::string_view("PK\x05\x06", 4), std::string_view("PK\x06\x07", 4),
                                   std::string_view("PK\x06\x06", 4)}) {
        if (header.find(token) != std::string_view::npos)
            throw PackageError("Ambiguous ZIP directory token in CRX header.");
    }

    auto headerFields = protobufFields(header);
    auto signedData = lastValue(headerFields, signedHeaderDataField);
    if (!signedData) throw PackageError(missingIdentityText);
    // The identity is read from the signed data, which is part of the message each proof signs,
    // and not from an unsigned header field.
    auto crxID = lastValue(protobufFields(*signedData), 1);
    if (!crxID || crxID->size() != 16) throw PackageError(missingIdentityText);
    std::string id = extensionID(*crxID);
    // This costs little, so it comes before any signature is checked over the whole archive.
    if (expectedID && *expectedID != id)
        throw PackageError("The package identity does not match the requested extension.");

    // The explicit 16 keeps the zero byte after the 15 visible characters, which belongs to the
    // signed message. The length of the signed data follows in four little-endian bytes: 20
    // becomes 14 00 00 00.
    std::string prefix("CRX3 SignedData\0", 16);
    auto length = static_cast<std::uint32_t>(signedData->size());
    for (int i = 0; i < 4; ++i) prefix.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));

    std::optional<std::string_view> developerKey;
    bool publisherProof = false;
    std::size_t proofCount = 0;
    // Each proof present must verify, even one that is neither the developer's nor the
    // publisher's: a single bad one refuses the package. The count runs across both fields.
    for (std::uint32_t field : {rsaProofField, ecdsaProofField}) {
        auto proofs = headerFields.find(field);
        if (proofs == headerFields.end()) continue;
        for (auto proof : proofs->second) {
            if (++proofCount > maximumProofs) throw PackageError("Too many CRX signatures.");
            auto proofFields = protobufFields(proof);
            auto keyBytes = lastValue(proofFields, 1);
            auto signature = lastValue(proofFields, 2);
            if (!keyBytes || !signature || keyBytes->size() > maximumProofPartSize ||
                signature->size() > maximumProofPartSize)
                throw PackageError(incompleteSignatureText);
            PKey key(decodePublicKey(*keyBytes, field == rsaProofField));
            if (!signatureVerifies(key.get(), *signature, prefix, *signedData, zip))
                // A package whose download stopped fails its signature too: it is told so.
                throw PackageError(zipHasItsEnd(zip) ? verificationFailedText : damagedPackageText);
            // The key's digest tells whose proof this is. The developer's key is the one whose
            // first 16 digest bytes equal the CRX identity; the publisher's must match all 32
            // bytes of the expected hash.
            auto digest = sha256({*keyBytes});
            if (std::string_view(digest).substr(0, 16) == *crxID) developerKey = keyBytes;
            if (digest == publisherKeyHash) publisherProof = true;
        }
    }
    // A header without proofs skips the loops and is refused here, since no developer key was
    // found.
    if (!developerKey || (requirePublisherProof && !publisherProof))
        throw PackageError("Required developer or Chrome Web Store publisher proof is missing.");
    // Copies out of the views, so the result doesn't depend on `package` staying alive.
    return Verified{std::move(id), std::string(zip), std::string(*developerKey)};
}

std::string readPackage(const std::filesystem::path& path) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    // A missing file may set an error as well; it is let through so the next check can report it
    // in one way.
    if (error && status.type() != std::filesystem::file_type::not_found) throw FileAccessError(path, error);
    if (!std::filesystem::exists(status))
        throw FileAccessError(path, std::make_error_code(std::errc::no_such_file_or_directory));
    // Turns away folders and devices, for which a size and a plain read don't mean the same.
    if (!std::filesystem::is_regular_file(status)) throw PackageError("Choose a CRX3 extension file.");
    auto size = std::filesystem::file_size(path, error);
    if (error) throw FileAccessError(path, error);
    if (size > maximumPackageSize) throw PackageError(sizeLimitText);
    std::ifstream file(path, std::ios::binary);
    if (!file) throw FileAccessError(path, std::make_error_code(std::errc::permission_denied));
    std::string bytes;
    std::array<char, 1 << 16> chunk;
    // The last read usually comes up short and fails, yet `gcount` still tells what it got. A file
    // of 100,000 bytes arrives as 65,536 and then 34,464, and the next read gets nothing and ends
    // the loop.
    while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
        // The file may have grown since its size was read.
        if (bytes.size() > maximumPackageSize) throw PackageError(sizeLimitText);
    }
    return bytes;
}

std::string storeDownloadURL(const std::string& id, const std::string& version,
                             const std::string& updateServiceHost) {
    const std::pair<const char*, std::string> items[] = {
        {"response", "redirect"},
        {"prod", "chromiumcrx"},
        {"prodchannel", "stable"},
        {"os", "linux"},
        {"prodversion", version},
        {"acceptformat", "crx3"},
        {"x", "id=" + id + "&installsource=ondemand&uc"},
    };
    std::string url = "https://" + updateServiceHost + "/service/update2/crx";
    char separator = '?';
    for (const auto& [name, value] : items) {
        url += separator;
        url += name;
        url += '=';
        // The value of `x` has "=" and "&" of its own, so it goes through the encoder whole to
        // remain one parameter.
        url += percentEncodeQueryItem(value);
        separator = '&';
    }
    return url;
}

// Tries the text as a bare identifier first, then as an https address whose host equals one of the
// given hosts exactly; a subdomain of one doesn't count.
std::optional<std::string> storeID(std::string_view text, const std::vector<std::string>& storePageHosts) {
    auto trimmed = trimmedWhitespaceAndNewlines(text);
    if (isStoreIdentifier(trimmed)) return std::string(trimmed);
    auto url = Url::parse(trimmed);
    if (!url || url->scheme() != "https" || !url->host() ||
        std::find(storePageHosts.begin(), storePageHosts.end(), *url->host()) == storePageHosts.end())
        return std::nullopt;
    std::string_view path = url->path();
    while (path.ends_with('/')) path.remove_suffix(1);
    // Takes the last path component, after trailing slashes are gone: "/detail/name/" followed by
    // an identifier and "/" still gives the identifier. An empty path gives an empty component,
    // which fails the length test.
    auto last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    if (isStoreIdentifier(last)) return std::string(last);
    return std::nullopt;
}

}  // namespace mirl::CRXVerifier
