/*
 * Checks Ed25519 signatures with OpenSSL, over bytes in memory or over a whole file. The file
 * variant maps the file and hands the mapping to verifyUpdateSignature, so both follow the same
 * rules. Every failure on the way, from bad Base64 to a failed mapping, comes out as false, with
 * no word on which it was.
 */
#include "core/updates/UpdateSignature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/base/Base64.h"

namespace mirl {

namespace {

// Sizes in bytes after Base64 decoding, not of the text.
constexpr std::size_t publicKeySize = 32;
constexpr std::size_t signatureSize = 64;

// These deleters let unique_ptr free the OpenSSL objects on every early return.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool isValidUpdatePublicKey(std::string_view publicKey) {
    auto raw = base64Decode(publicKey);
    if (!raw || raw->size() != publicKeySize) return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw->data()), raw->size()));
    return key != nullptr;
}

bool verifyUpdateSignature(std::string_view bytes, std::string_view signature, std::string_view publicKey) {
    auto raw = base64Decode(publicKey);
    auto signed_ = base64Decode(signature);
    // The sizes are checked before the raw bytes reach OpenSSL.
    if (!raw || raw->size() != publicKeySize || !signed_ || signed_->size() != signatureSize) return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw->data()), raw->size()));
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    // Ed25519 signs the message in one piece: no digest of its own, no streaming.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a match. OpenSSL also reports errors with negative numbers, which would pass as
    // true in a plain truth test.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signed_->data()),
                            signed_->size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size()) == 1;
}

bool verifyUpdateFileSignature(const std::filesystem::path& file, std::string_view signature,
                               std::string_view publicKey) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Asks the open descriptor, not the path, so the check and the mapping concern the same file.
    // Folders and devices are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    auto size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file is verified as an empty message.
    if (size == 0) {
        ::close(fd);
        return verifyUpdateSignature({}, signature, publicKey);
    }
    // The mapping stays valid after the descriptor is closed.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    // mmap signals failure with MAP_FAILED, which is not null.
    if (mapped == MAP_FAILED) return false;
    // Kept in a variable because the mapping must last until the check is done and be released
    // before returning.
    bool verified =
        verifyUpdateSignature(std::string_view(static_cast<const char*>(mapped), size), signature, publicKey);
    ::munmap(mapped, size);
    return verified;
}

}  // namespace mirl
