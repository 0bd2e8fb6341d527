#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extensions/PackageError.h"

namespace mirl {

class UserDefaults;

// Checking CRX3 extension packages before a byte of them is unpacked, and the small package
// operations of the install sources. Synchronous and stateless: any thread may call it.
namespace CRXVerifier {

constexpr std::size_t maximumPackageSize = 256'000'000;
constexpr std::size_t maximumHeaderLength = 1'000'000;
constexpr std::size_t maximumProofs = 32;
constexpr std::size_t maximumProofPartSize = 16'383;
constexpr std::size_t maximumProtobufFields = 1'024;

struct Verified {
    // 32 letters from "a" to "p".
    std::string id;
    // The ZIP archive after the header.
    std::string zip;
    // The developer key as its proof carries it (DER SubjectPublicKeyInfo).
    std::string publicKey;
};

// The SHA-256 digest (32 bytes) of the Chrome Web Store publisher's key: the setting
// "mirl.extensions.publisherKeyHash" (64 hex digits) when it holds one, else the store's own.
std::string publisherKeyHash(const UserDefaults* defaults);
std::string defaultPublisherKeyHash();

// Throws PackageError with the text of the first check that fails.
Verified verify(std::string_view package, const std::optional<std::string>& expectedID,
                bool requirePublisherProof, std::string_view publisherKeyHash = defaultPublisherKeyHash());

// The bytes of a chosen package file. File-system failures pass on as they are.
std::string readPackage(const std::filesystem::path& path);

// The update service's address that redirects to the package for this Chrome version.
std::string storeDownloadURL(const std::string& id, const std::string& version,
                             const std::string& updateServiceHost = "clients2.google.com");

// The store identifier typed as itself or as a store detail page's address; none otherwise.
std::optional<std::string> storeID(std::string_view text,
                                   const std::vector<std::string>& storePageHosts = {
                                       "chromewebstore.google.com", "chrome.google.com"});

// A protobuf message's length-delimited values by field number, in order of appearance.
std::map<std::uint32_t, std::vector<std::string_view>> protobufFields(std::string_view message);

// One DER element with the expected tag at `position`; moves past it and answers its contents.
std::string_view readDERElement(std::string_view bytes, std::size_t& position, unsigned char tag);

// Checks a proof's key (RSA, or ECDSA on P-256) and answers it as an OpenSSL key; the caller
// frees it with EVP_PKEY_free.
EVP_PKEY* decodePublicKey(std::string_view subjectPublicKeyInfo, bool rsa);

// Each byte as two letters from "a" to "p".
std::string extensionID(std::string_view crxID);

constexpr std::size_t maximumEntries = 20'000;
constexpr std::uint64_t maximumExtractedSize = 1'000'000'000;
constexpr std::size_t extractionBufferSize = 16'384;

// Unpacks a verified package's archive into `destination`, which must not exist yet. The whole
// archive is checked before anything is written; a failure while writing removes the folder.
// Throws PackageError, FileAccessError or ZipArchiveError.
void extract(std::string_view zip, const std::filesystem::path& destination);

// The archive reader's refusal of a malformed archive, in its own words.
class ZipArchiveError : public std::runtime_error {
public:
    explicit ZipArchiveError(const std::string& text) : std::runtime_error(text) {}
};

std::uint32_t readUInt32LE(std::string_view bytes, std::size_t offset);

}  // namespace CRXVerifier
}  // namespace mirl
