#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// Small helpers over UTF-8 text.

// Appends the UTF-8 form of one Unicode scalar value.
void appendUtf8(std::string& out, char32_t scalar);

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not valid.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Decodes the scalar at text[i] and advances i past it; a broken byte reads as U+FFFD and
// advances by one.
char32_t nextScalar(std::string_view text, std::size_t& i);

// White space and line breaks in the Unicode sense (spaces, tabs, line and paragraph
// separators, U+0085, no-break spaces...).
bool isWhitespaceOrNewline(char32_t scalar);

// The text without white space and line breaks at either end.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

// Whether any character of the text is white space or a line break.
bool containsWhitespaceOrNewline(std::string_view text);

// The words of a text: cut at every white-space character (isWhitespaceOrNewline), empty
// pieces dropped.
std::vector<std::string> whitespaceSeparatedWords(std::string_view text);

bool isValidUtf8(std::string_view text);

// The first `count` user-perceived characters: a base character keeps the combining marks,
// joiners and modifiers that follow it, so a cut never splits one.
std::string prefixCharacters(std::string_view text, std::size_t count);

// ASCII letters lower-cased; every other byte unchanged.
std::string asciiLowercased(std::string_view text);

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// A table, since ids and escapes in long session files are read a digit at a time.
inline constexpr auto hexDigitValues = [] {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values) v = -1;
    for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::int8_t>(c - 'A' + 10);
    return values;
}();
// 0 to 15 for a hexadecimal digit of either case; -1 for anything else.
constexpr int hexDigitValue(char c) { return hexDigitValues[static_cast<unsigned char>(c)]; }
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// `text` with every `from` replaced by `to`, left to right; `from` must not be empty.
std::string replacedAll(std::string text, std::string_view from, std::string_view to);

}  // namespace mirl
