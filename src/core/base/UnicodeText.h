#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// Unicode operations on UTF-8 text, done with ICU. Text that is plain ASCII takes a fast path
// with the same result. Broken UTF-8 reads as U+FFFD. All are safe on any thread.

// The standard, locale-independent lower-case mapping ("İ" becomes "i̇", "ΣΑΣ" "σας").
std::string lowercased(std::string_view text);
// The full, locale-independent upper-case mapping ("ß" becomes "SS").
std::string uppercased(std::string_view text);
// Canonical composition (NFC).
std::string composed(std::string_view text);
// Case- and diacritic-insensitive folding: canonical decomposition, combining marks removed,
// case folded, composed again ("Café" becomes "cafe").
std::string folded(std::string_view text);
// Whether `text` contains `part` when both are compared case-insensitively (case folding);
// an empty part is contained in nothing.
bool caseInsensitiveContains(std::string_view text, std::string_view part);
// The same, also ignoring diacritics (both sides folded).
bool standardContains(std::string_view text, std::string_view part);
// Words: the text cut at every character that is neither a letter (with its marks) nor a
// number, empty pieces dropped, order and duplicates kept.
std::vector<std::string> splitIntoWords(std::string_view text);
// Whether the character at the start of `text` is a letter, a mark or a number.
bool isWordCharacter(std::string_view text, std::size_t offset);
// The number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);
// The first `count` user-perceived characters.
std::string characterPrefix(std::string_view text, std::size_t count);
// The text without its first `count` user-perceived characters.
std::string dropCharacters(std::string_view text, std::size_t count);
bool isAscii(std::string_view text);
// Whether folding, lower-casing and composing the text only lower its ASCII letters: it is ASCII,
// or valid UTF-8 whose other characters (dashes, quotes, most symbols) none of them change.
bool foldsLikeAscii(std::string_view text);
// True when the text holds a control character (C0, DEL, C1, and the other characters of the
// Unicode "Cc" and "Cf" categories that hide or reorder text) or a bidirectional formatting
// character (U+202A to U+202E, U+2066 to U+2069).
bool containsControlOrBidiCharacter(std::string_view text);

}  // namespace mirl
