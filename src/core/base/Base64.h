#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// Standard Base64 with padding and no line breaks.
std::string base64Encode(std::string_view bytes);
// Strict: the text must be padded standard Base64 without whitespace; anything else is none.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace mirl
