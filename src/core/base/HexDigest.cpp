/*
 * Hashes the bytes in one OpenSSL call, then spells the digest out in hexadecimal.
 */
#include "core/base/HexDigest.h"

#include <openssl/evp.h>

namespace mirl {

std::string hexDigest(std::string_view bytes, DigestKind kind) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, kind == DigestKind::md5 ? EVP_md5() : EVP_sha256(),
               nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0x3F gives "3f", so SHA-256's 32 bytes make 64 digits.
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0xF];
    }
    return hex;
}

}  // namespace mirl
