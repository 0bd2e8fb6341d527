#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SavedTab.h"

namespace mirl {

// The pinned tabs of another browser's saved session, as pinned tabs of this one (at most 500).
// Both readers take the whole file and throw ProfileImport::Failure (the Firefox one also the
// JSON parser's error); odd entries are skipped silently.

// A Firefox session file: JSON, or "mozLz40\0" with an LZ4 block behind it.
std::vector<SavedTab> readFirefoxSession(std::string_view bytes);
// A Chromium "SNSS" session file, its commands replayed.
std::vector<SavedTab> readChromiumSession(std::string_view bytes);

// A Chromium pickle string at `offset` (advanced past it, to a multiple of 4): UTF-8, or UTF-16
// when `wide`, converted to UTF-8. None when it can't be read.
std::optional<std::string> pickleString(std::string_view payload, std::size_t& offset, bool wide);

inline constexpr const char* incompleteSessionText =
    "The saved session is incomplete or unsupported; pinned tabs weren’t read.";
inline constexpr const char* encryptedSessionText =
    "This browser’s session is encrypted or uses an unsupported format; pinned tabs weren’t read.";

}  // namespace mirl
