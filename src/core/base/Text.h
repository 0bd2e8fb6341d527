#pragma once

#include <cstddef>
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
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace mirl
