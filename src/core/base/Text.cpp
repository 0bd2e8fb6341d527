/*
 * Encodes, decodes, trims, splits and cuts UTF-8 text held as plain bytes, with no locale
 * involved. utf8SequenceLength decides what is valid; nextScalar builds on it and moves its index
 * on by at least one byte, so loops over broken input still end. Trimming, searching, word
 * splitting and prefix cutting walk the text with nextScalar and test each scalar against fixed
 * ranges.
 */
#include "core/base/Text.h"

#include <cstdint>

namespace mirl {

// The value is not checked: a surrogate would be written as three bytes that utf8SequenceLength
// rejects. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// `i` must lie inside the text, since the lead byte is read before any length test.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t length;
    std::uint32_t code;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // For E2 82 AC the code starts as 2, becomes 2 << 6 | 2 = 0x82, then 0x82 << 6 | 0x2C =
        // 0x20AC.
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
        code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

char32_t nextScalar(std::string_view text, std::size_t& i) {
    std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
        // Skipping one byte keeps what follows a broken lead: E2 and then "a" read as U+FFFD and
        // "a".
        ++i;
        return 0xFFFD;
    }
    auto lead = static_cast<unsigned char>(text[i]);
    char32_t code = length == 1   ? lead
                    : length == 2 ? (lead & 0x1F)
                    : length == 3 ? (lead & 0x0F)
                                  : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k)
        code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return code;
}

bool isWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trimmedWhitespaceAndNewlines(std::string_view text) {
    // Only the ends are looked at: the address bar trims on every keystroke, whatever was pasted.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!isWhitespaceOrNewline(nextScalar(text, next))) break;
        start = next;
    }
    std::size_t end = text.size();
    // A trailing U+3000 is E3 80 80: `last` steps back two bytes to E3, decoding from there ends
    // at `end` again, and all three bytes go at once.
    while (end > start) {
        // Back to the first byte of the last character: at most three continuation bytes.
        std::size_t last = end - 1;
        while (last > start && end - last < 4 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
            --last;
        std::size_t next = last;
        char32_t c = nextScalar(text, next);
        if (next != end) {
            // The bytes before `end` are not one character: the last byte stands alone.
            last = end - 1;
            next = last;
            c = nextScalar(text, next);
            if (next != end) break;
        }
        // A lone broken byte reads as U+FFFD, which is not white space, so trimming stops and
        // keeps it.
        if (!isWhitespaceOrNewline(c)) break;
        end = last;
    }
    return text.substr(start, end - start);
}

bool containsWhitespaceOrNewline(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The byte test is for ASCII alone: 0x85 and 0xA0 are white space as scalars, but as bytes
        // they also occur inside other characters, such as the A0 in C3 A0.
        if (byte < 0x80) {
            if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) return true;
            ++i;
        } else if (isWhitespaceOrNewline(nextScalar(text, i))) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> whitespaceSeparatedWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t wordStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        if (!isWhitespaceOrNewline(nextScalar(text, i))) continue;
        // Two separators in a row leave `start` equal to `wordStart`, so no empty word is added.
        if (start > wordStart) words.emplace_back(text.substr(wordStart, start - wordStart));
        wordStart = i;
    }
    if (text.size() > wordStart) words.emplace_back(text.substr(wordStart));
    return words;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

// Scalars that attach to the character before them.
bool extendsPrevious(char32_t c) {
    // These ranges are narrower than the full grapheme rules, so prefixCharacters can count
    // differently from characterCount in UnicodeText: "\r\n" is two characters here and one there.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x0900 && c <= 0x0903) ||
           (c >= 0x093A && c <= 0x094F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           c == 0x200C || c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

}  // namespace

std::string prefixCharacters(std::string_view text, std::size_t count) {
    // Every character takes at least a byte: a text no longer than `count` bytes fits whole.
    if (text.size() <= count) return std::string(text);
    std::size_t taken = 0;
    std::size_t i = 0;
    char32_t previous = 0;
    bool pairedFlag = false;
    while (i < text.size()) {
        std::size_t next = i;
        char32_t c = nextScalar(text, next);
        // Two regional indicators make one flag. With four in a row, the second joins the first
        // and sets pairedFlag, the third finds it set and starts a new character, and the fourth
        // joins that one. A mark at the very start has nothing to join and counts by itself.
        bool joins = i > 0 && (extendsPrevious(c) || previous == 0x200D ||
                               (isRegionalIndicator(c) && isRegionalIndicator(previous) && !pairedFlag));
        if (!joins) {
            // The cut waits until a new character would begin, so marks that follow the last
            // counted one are still taken.
            if (taken == count) break;
            ++taken;
            pairedFlag = false;
        } else if (isRegionalIndicator(c)) {
            pairedFlag = true;
        }
        previous = c;
        i = next;
    }
    return std::string(text.substr(0, i));
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    // Besides ruling out a match, this keeps text[i] in range below. An empty prefix matches any
    // text.
    if (text.size() < prefix.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    // The search goes on after the inserted text, so a `to` that contains `from` is not replaced
    // again: "a" to "aa" turns "aba" into "aabaa". An empty `from` would match at each position
    // without end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace mirl
