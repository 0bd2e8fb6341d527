#pragma once

#include <string>
#include <string_view>

namespace mirl {

enum class DigestKind { sha256, md5 };

// The digest of the bytes in lower-case hexadecimal digits: SHA-256 unless told (MD5 only where
// a peer's protocol asks for it, as HTTP Digest sign-in does).
std::string hexDigest(std::string_view bytes, DigestKind kind = DigestKind::sha256);

}  // namespace mirl
