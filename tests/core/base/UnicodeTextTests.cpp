#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <random>

#include "core/base/UnicodeText.h"

namespace mirl {
namespace {

// The mappings through ICU's UTF-16 strings, as the UTF-8 entry points must give them.
icu::UnicodeString utf16(const std::string& text) { return icu::UnicodeString::fromUTF8(text); }
std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}
std::string normalizedThroughUtf16(const std::string& text, bool composition) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* form = composition ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    return utf8(form->normalize(utf16(text), status));
}
std::string lowercasedThroughUtf16(const std::string& text) {
    return utf8(utf16(text).toLower(icu::Locale::getRoot()));
}
std::string foldedThroughUtf16(const std::string& text) {
    icu::UnicodeString decomposed = utf16(normalizedThroughUtf16(text, false));
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length(); i += U16_LENGTH(decomposed.char32At(i)))
        if (u_charType(decomposed.char32At(i)) != U_NON_SPACING_MARK) stripped.append(decomposed.char32At(i));
    return normalizedThroughUtf16(utf8(stripped.foldCase(U_FOLD_CASE_DEFAULT)), true);
}

// Random text of the characters where the mappings are not one to one: final sigma, dotted I,
// ligatures, combining marks in and out of order, Hangul, and broken UTF-8; and of the dashes,
// quotes and symbols that the mappings keep, beside marks and letters that compose with them.
TEST(UnicodeText, MappingsEqualIcusUtf16MappingsOnRandomText) {
    const std::vector<std::string> pieces = {
        "a",      "Z",      " ",      "Σ",      "σ",        "ς",        "İ",
        "I",      "ß",      "ẞ",      "ﬁ",      "ǅ",        "é",        "e\u0301",
        "\u0301", "\u0323", "\u0345", "Å",      "\u212B",   "가",       "\u1100",
        "\u1161", "東",     "ὈΔ",     "\xff",   "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80",
        "\u0903", "Ⅻ",      "𝐀",      "\u200d", ".",        "9",        "—",
        "’",      "…",      "€",      "\u00a0", "«",        "=",        "\u0338",
        "≠",      "—",      "’",      "Page"};
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        for (int n = 1 + random() % 6; n > 0; --n) text += pieces[random() % pieces.size()];
        SCOPED_TRACE(text);
        EXPECT_EQ(lowercased(text), lowercasedThroughUtf16(text));
        EXPECT_EQ(composed(text), normalizedThroughUtf16(text, true));
        EXPECT_EQ(folded(text), foldedThroughUtf16(text));
    }
}

// Plain ASCII takes a path of its own: it must cut where the grapheme rules cut, "\r\n" kept
// whole, as the same text does with one character beyond ASCII after it.
TEST(UnicodeText, AsciiCharactersCountAndCutAsTheGraphemeRulesDo) {
    const std::vector<std::string> pieces = {"a", "Z", " ", "\r", "\n", "\r\n", "\t", ".", "9", "\x7f"};
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        for (int n = random() % 10; n > 0; --n) text += pieces[random() % pieces.size()];
        // The same characters followed by one that is not ASCII, so the grapheme rules decide.
        const std::string beyond = text + "é";
        SCOPED_TRACE(text);
        ASSERT_EQ(characterCount(text) + 1, characterCount(beyond));
        for (std::size_t count = 0; count <= characterCount(text) + 1; ++count) {
            auto prefix = characterPrefix(text, count);
            auto reference = characterPrefix(beyond, count);
            if (count <= characterCount(text)) {
                EXPECT_EQ(prefix, reference) << count;
            }
            EXPECT_EQ(prefix + dropCharacters(text, count), text) << count;
        }
    }
}

}  // namespace
}  // namespace mirl
