#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// The limits of what a saved login may hold; the vault, the capture, the editor and the CSV
// import all apply the same ones.
inline constexpr std::size_t largestLoginPassword = 4096;    // UTF-8 bytes
inline constexpr std::size_t largestLoginUsername = 256;     // characters
inline constexpr std::size_t largestLoginNotes = 16384;      // UTF-8 bytes
inline constexpr std::size_t largestLoginWebsite = 4096;     // characters
inline constexpr std::size_t largestLoginTitle = 200;        // characters kept

// A password value that may be stored or captured: not empty, at most 4096 UTF-8 bytes, no NUL.
// Not trimmed: a password of blanks is a password.
bool isStorablePassword(std::string_view password);

// The one origin text a login with this website is stored and matched under: "https://", the
// lower-case host and a port other than 443. None for anything but an https address with a
// plain host (no user part, no trailing dot, no blank, a port of 1 to 65535) of at most 4096
// characters without control characters. A stored origin is its own normal form.
std::optional<std::string> normalizedLoginOrigin(std::string_view website);

// A username a login may have: 1 to 256 characters, none of them a control or format
// character. Names read back from the login keyring pass this too before anyone sees them:
// any program of the session can write items there.
bool isValidLoginUsername(std::string_view username);

// Notes of at most 16384 UTF-8 bytes.
bool areStorableNotes(std::string_view notes);

// The identity of a login within its profile: the origin, a line feed, the username.
std::string loginAccount(std::string_view origin, std::string_view username);

}  // namespace mirl
