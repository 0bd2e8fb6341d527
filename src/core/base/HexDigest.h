#pragma once

#include <string>
#include <string_view>

namespace mirl {

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string hexDigest(std::string_view bytes);

}  // namespace mirl
