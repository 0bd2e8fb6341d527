/*
 * Folds, lower-cases, composes, searches and counts text with ICU, by the cheapest path the text
 * permits. ASCII, and text that behaves like it, is handled byte by byte; other valid UTF-8 goes
 * through ICU's UTF-8 calls; broken UTF-8 or a failed call falls back to UTF-16 strings. The paths
 * have to agree, because a search compares the folded form of one text with that of another.
 * Counting and cutting rest on grapheme boundaries from a break iterator kept per thread.
 */
#include "core/base/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/base/Text.h"

namespace mirl {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU owns this shared instance and callers must not delete it, so a reference can be handed out;
// the same holds for nfd().
const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFDInstance(status);
}

icu::UnicodeString normalized(const icu::Normalizer2& form, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    if (form.isNormalized(text, status) && U_SUCCESS(status)) return text;
    // ICU calls return at once when handed a failed status, so it is reset before the next one. If
    // normalizing fails too, the text comes back as it was.
    status = U_ZERO_ERROR;
    icu::UnicodeString out = form.normalize(text, status);
    return U_SUCCESS(status) ? out : text;
}

// Accents can be dropped only once they stand alone: NFD splits U+00E9 into "e" and U+0301, and
// the loop leaves out U+0301. Composing at the end rejoins what was split but not dropped, such as
// Hangul syllables.
icu::UnicodeString foldedUnicode(std::string_view text) {
    icu::UnicodeString decomposed = normalized(nfd(), unicode(text));
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
        i += U16_LENGTH(c);
    }
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    return normalized(nfc(), stripped);
}

// ICU's UTF-8 entry points spare the round trip through UTF-16. They would keep broken UTF-8
// as it is, so only valid text takes them; broken text reads as U+FFFD on the UTF-16 path.
// Each returns false when ICU fails, and the caller takes the UTF-16 path.
bool normalizedUtf8(const icu::Normalizer2& form, std::string_view text, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    if (form.isNormalizedUTF8(piece, status) && U_SUCCESS(status)) {
        out.assign(text);
        return true;
    }
    status = U_ZERO_ERROR;
    out.clear();
    out.reserve(text.size() + text.size() / 2);
    icu::StringByteSink<std::string> sink(&out);
    form.normalizeUTF8(0, piece, sink, nullptr, status);
    return U_SUCCESS(status);
}

bool lowercasedUtf8(std::string_view text, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                              nullptr, status);
    return U_SUCCESS(status);
}

// Takes the steps of foldedUnicode in the same order. A change to one belongs in the other as
// well, or a text would fold differently depending on its path.
bool foldedUtf8(std::string_view text, std::string& out) {
    std::string decomposed;
    if (!normalizedUtf8(nfd(), text, decomposed)) return false;
    std::string stripped;
    stripped.reserve(decomposed.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(decomposed.data());
    int32_t length = static_cast<int32_t>(decomposed.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // ASCII holds no marks, so it skips the category lookup.
        if (c < 0x80 || u_charType(c) != U_NON_SPACING_MARK) stripped.append(decomposed, start, i - start);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::string caseFolded;
    // Only a first guess: case folding can lengthen the text, as when U+00DF becomes "ss".
    caseFolded.reserve(stripped.size());
    icu::StringByteSink<std::string> sink(&caseFolded);
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT,
                           icu::StringPiece(stripped.data(), static_cast<int32_t>(stripped.size())), sink, nullptr,
                           status);
    return U_SUCCESS(status) && normalizedUtf8(nfc(), caseFolded, out);
}

// A character that every step of folding, lower-casing and composing leaves as it is, whatever
// stands around it: no mark, unchanged by case folding and lower-casing, and inert in both
// normal forms (nothing composes with it or decomposes it). Dashes, quotes and most symbols are.
bool isUnchangedByFolding(UChar32 c) {
    // U+2014 passes all the tests; U+00E9 fails, since NFD splits it.
    return u_charType(c) != U_NON_SPACING_MARK && !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED) &&
           !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED) && nfc().isInert(c) && nfd().isInert(c);
}

// Whether the text is valid UTF-8 whose characters beyond ASCII are all unchanged by folding:
// then folding, lower-casing and composing it only lower its ASCII letters.
bool foldsAsAscii(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    // No decoded character is -1, so the first one beyond ASCII gets the full check.
    UChar32 previous = -1;
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Broken bytes decode to a negative value. Such text must take the slow path, where they
        // become U+FFFD.
        if (c < 0) return false;
        // Titles repeat their few such characters (a dash, quotes).
        if (c == previous) continue;
        if (!isUnchangedByFolding(c)) return false;
        previous = c;
    }
    return true;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

bool asciiWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool wordCategory(UChar32 c) {
    switch (u_charType(c)) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        // Marks belong to words, so a letter written with a separate accent does not cut its word
        // in two.
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

// Offsets (in UTF-8 bytes) of the grapheme boundaries of `text`, the end included.
template <class Visit>
void forEachBoundary(std::string_view text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    // A break iterator carries its text and position, so threads cannot share one; keeping it
    // spares the cost of creating it for each call.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // With no iterator nothing is visited: characterCount then gives 0 and characterOffset the end
    // of the text.
    if (!iterator) return;
    UText* handle = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    iterator->setText(handle, status);
    // The first next() moves past boundary 0, so each visit marks the end of a character. Offsets
    // are in bytes because the iterator reads UTF-8 through the UText.
    for (int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE;
         boundary = iterator->next()) {
        if (!visit(static_cast<std::size_t>(boundary))) break;
    }
    // setText made the iterator's own shallow copy of the handle, so this one can be closed. The
    // copy still refers to `text`, so each use must begin with a new setText.
    utext_close(handle);
}

}  // namespace

bool isAscii(std::string_view text) {
    // Eight bytes at a time: most texts are ASCII and read to the end.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // The mask picks the top bit of each byte, so byte order does not matter.
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
}

bool foldsLikeAscii(std::string_view text) { return isAscii(text) || foldsAsAscii(text); }

std::string lowercased(std::string_view text) {
    // One pass lowers ASCII text and notices any other byte.
    std::string out(text.size(), '\0');
    char* lowered = out.data();
    unsigned char seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        seen |= c;
        lowered[i] = asciiLower(static_cast<char>(c));
    }
    // `seen` is all bytes ORed together and stays below 0x80 only if none has its top bit set.
    // Text that folds as ASCII is finished too, as the loop left its other bytes alone.
    if (seen < 0x80 || foldsAsAscii(text)) return out;
    // lowercasedUtf8 appends to `out`, which still holds the ASCII attempt.
    out.clear();
    if (isValidUtf8(text) && lowercasedUtf8(text, out)) return out;
    icu::UnicodeString value = unicode(text);
    // The root locale gives the same result for every user; Turkish rules would turn "I" into a
    // dotless i.
    value.toLower(icu::Locale::getRoot());
    return utf8(value);
}

// The result can be longer than the text: U+00DF becomes "SS".
std::string uppercased(std::string_view text) {
    icu::UnicodeString value = unicode(text);
    value.toUpper(icu::Locale::getRoot());
    return utf8(value);
}

std::string composed(std::string_view text) {
    // Composing keeps case, so the text is returned as it is, not lowered as in folded().
    if (isAscii(text) || foldsAsAscii(text)) return std::string(text);
    if (std::string out; isValidUtf8(text) && normalizedUtf8(nfc(), text, out)) return out;
    return utf8(normalized(nfc(), unicode(text)));
}

std::string folded(std::string_view text) {
    if (isAscii(text) || foldsAsAscii(text)) return asciiLowered(text);
    if (std::string out; isValidUtf8(text) && foldedUtf8(text, out)) return out;
    return utf8(foldedUnicode(text));
}

bool caseInsensitiveContains(std::string_view text, std::string_view part) {
    // An empty part is found in no text, unlike with std::string::find.
    if (part.empty()) return false;
    if (isAscii(text) && isAscii(part))
        return asciiLowered(text).find(asciiLowered(part)) != std::string::npos;
    icu::UnicodeString haystack = unicode(text);
    icu::UnicodeString needle = unicode(part);
    haystack.foldCase(U_FOLD_CASE_DEFAULT);
    needle.foldCase(U_FOLD_CASE_DEFAULT);
    // The text is searched as written, then composed: a part with U+00E9 is found in a text that
    // spells it "e" and U+0301 only by the second search.
    return haystack.indexOf(normalized(nfc(), needle)) >= 0 ||
           normalized(nfc(), haystack).indexOf(normalized(nfc(), needle)) >= 0;
}

// Both sides are fully folded, so accents are ignored as well as case: "cafe" is found in "Café".
bool standardContains(std::string_view text, std::string_view part) {
    if (part.empty()) return false;
    std::string needle = folded(part);
    // A part made only of combining marks folds to nothing, and find would match that everywhere.
    if (needle.empty()) return false;
    return folded(text).find(needle) != std::string::npos;
}

bool isWordCharacter(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return false;
    unsigned char first = static_cast<unsigned char>(text[offset]);
    if (first < 0x80) return asciiWordByte(first);
    int32_t i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    // An offset inside a character meets a continuation byte, which decodes as negative and gives
    // false.
    return c >= 0 && wordCategory(c);
}

std::vector<std::string> splitIntoWords(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Broken bytes decode as negative and end a word as punctuation does: "a-b2" gives "a" and
        // "b2".
        bool word = c < 0x80 ? (c >= 0 && asciiWordByte(static_cast<unsigned char>(c))) : wordCategory(c);
        if (word) {
            current.append(text.substr(start, i - start));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            // A moved-from string has unspecified contents, so it is emptied before the next word.
            current.clear();
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

std::size_t characterCount(std::string_view text) {
    if (isAscii(text)) {
        // "\r\n" is one character.
        std::size_t count = text.size();
        // "a\r\nb" has four bytes and one such pair, so it counts three.
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i - 1] == '\r' && text[i] == '\n') --count;
        }
        return count;
    }
    std::size_t count = 0;
    forEachBoundary(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

namespace {

// The byte offset after the first `count` user-perceived characters (the end when there are
// fewer).
std::size_t characterOffset(std::string_view text, std::size_t count) {
    // The boundary walk below stops at the end of the first character at the earliest, so zero
    // needs its own answer.
    if (count == 0) return 0;
    if (isAscii(text)) {
        // Every byte is a character but "\r\n", which is one.
        std::size_t offset = 0;
        // For "a\r\nb" and a count of 2, the offset goes to 1 and then to 3.
        for (std::size_t seen = 0; offset < text.size() && seen < count; ++seen)
            offset += text[offset] == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n' ? 2 : 1;
        return offset;
    }
    std::size_t offset = text.size();
    std::size_t seen = 0;
    forEachBoundary(text, [&](std::size_t boundary) {
        if (++seen < count) return true;
        offset = boundary;
        return false;
    });
    return offset;
}

}  // namespace

// Cuts at the same offset as dropCharacters, so for one count the two results joined give the
// whole text.
std::string characterPrefix(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, characterOffset(text, count)));
}

std::string dropCharacters(std::string_view text, std::size_t count) {
    return std::string(text.substr(characterOffset(text, count)));
}

bool containsControlOrBidiCharacter(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t scalar = nextScalar(text, i);
        if ((scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069)) return true;
        auto category = u_charType(static_cast<UChar32>(scalar));
        // The control category includes tabs and line breaks, and the format category the joiner
        // U+200D, so a joined emoji also answers true.
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) return true;
    }
    return false;
}

}  // namespace mirl
