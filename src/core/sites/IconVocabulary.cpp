/*
 * Builds the words an icon can be found by and scores typed queries against them. An Entry folds
 * its name through tokens, adds the glyph's keywords from a resource table, the words of matching
 * themes and those of a few name rules, and keeps the result as its vocabulary. score folds the
 * query through the same tokens, so both sides are compared in one form. The lookup tables are
 * built on first use and then kept for the life of the process.
 */
#include "core/sites/IconVocabulary.h"

#include "core/base/UnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/base/Resources.h"
#include "core/base/Text.h"

namespace mirl {

namespace {

// Dropped from queries alone; entries keep them in their vocabulary. "star icon" thus scores as
// "star" does, and a query made up of these words leaves score nothing to match.
const std::set<std::string>& stopWords() {
    static const std::set<std::string> words = {"a",     "an",    "the",    "for",     "my",
                                                "me",    "of",    "with",   "and",     "icon",
                                                "icons", "emoji", "emojis", "profile", "profiles"};
    return words;
}

// A name that holds one of `triggers` gains all of `words`. Triggers are compared with names
// already folded by tokens, so they have to be lower-case with single spaces between words.
struct ThemeRule {
    std::vector<const char*> triggers;
    const char* words;
};

// Rules apply independently: "sun with face" gains both the weather words and the mood words. The
// stems "smil" and "grin" are recognised by their text in triggers(), so another stem added here
// needs adding there too; otherwise it matches only as a whole word.
const std::vector<ThemeRule>& themeRules() {
    static const std::vector<ThemeRule> rules = {
        {{"face"}, "mood emotion expression people person smiley emoticon"},
        {{"smil", "grin"}, "happy cheerful joy friendly positive"},
        {{"cry", "frown", "weary", "tired"}, "sad upset unhappy exhausted mood"},
        {{"angry", "anger", "pout"}, "mad annoyed frustrated rage grumpy"},
        {{"laugh", "tears of joy"}, "funny humor humour lol happy silly"},
        {{"kiss", "heart"}, "love affection romance favorite favourite relationship"},
        {{"moon", "planet", "comet"}, "space astronomy cosmos celestial night sky"},
        {{"star", "sparkle"}, "favorite favourite bright shine sparkle special"},
        {{"sun", "cloud", "rain", "snow", "fog", "tornado", "cyclone"},
         "weather forecast climate outdoors sky"},
        {{"tree", "herb", "leaf", "seedling", "blossom", "clover", "shamrock"},
         "plant nature garden gardening green grow growth botanical"},
        {{"monkey", "paw", "bear"}, "animal animals pet wildlife cute"},
        {{"book", "memo", "pencil", "scroll"},
         "school study student learning education writing reading notes"},
        {{"computer", "phone", "robot"}, "technology tech digital device electronics"},
        {{"music", "speaker", "microphone"}, "music audio sound listening song podcast"},
        {{"camera", "television"}, "media video film movies entertainment creative"},
        {{"game", "alien monster"}, "gaming gamer games play arcade fun"},
        {{"airplane", "train", "bus", "automobile", "bicycle", "ship", "boat"},
         "travel transport transportation journey trip vehicle commute"},
        {{"lock", "key", "shield", "fingerprint"},
         "security privacy private safe protection password authentication"},
        {{"circle", "square", "triangle", "rectangle", "lozenge"},
         "shape geometric geometry minimal abstract design"},
        {{"aries", "taurus", "gemini", "cancer", "leo", "virgo", "libra", "scorpius", "sagittarius",
          "capricorn", "aquarius", "pisces", "ophiuchus"},
         "zodiac astrology horoscope constellation birth sign"},
        {{"hand", "thumb", "finger"}, "gesture people person hands"},
        {{"battery"}, "power energy charging charge electric"},
        {{"beverage", "teapot", "milk", "wine", "cocktail"}, "drink drinks beverage break cafe kitchen"},
        {{"flag"}, "flag banner marker milestone signal"},
        {{"clock", "hourglass", "calendar"},
         "time timer schedule planning appointment reminder productivity"},
        {{"quotation", "comma"},
         "quote quotes quotation punctuation writing literature author excerpt dialogue"},
        {{"yang"}, "line lines bar bars stripe stripes minimal symbol abstract"},
    };
    return rules;
}

// Character to keywords, gathered from every row of the table in order.
const std::map<std::string, std::string>& glyphKeywords() {
    // A row holds characters, a tab and their keywords. Each character of the row gets the
    // keywords, and one that appears in several rows collects them all. Keys are single
    // characters, so a glyph that still has several after its variation selectors are removed
    // finds no keywords. Without the resource the map stays empty, and searches rest on names and
    // rules.
    static const std::map<std::string, std::string> keywords = [] {
        std::map<std::string, std::string> map;
        std::string table = resourceBytes("icon-keywords.tsv").value_or("");
        std::size_t start = 0;
        while (start < table.size()) {
            std::size_t end = table.find('\n', start);
            if (end == std::string::npos) end = table.size();
            std::string_view line(table.data() + start, end - start);
            start = end + 1;
            if (line.empty() || line.starts_with("#")) continue;
            auto tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            std::string_view glyphs = line.substr(0, tab);
            std::string_view words = line.substr(tab + 1);
            for (std::size_t i = 0; i < glyphs.size();) {
                std::size_t from = i;
                nextScalar(glyphs, i);
                map[std::string(glyphs.substr(from, i - from))].append(" ").append(words);
            }
        }
        return map;
    }();
    return keywords;
}

// U+FE0F and U+FE0E only choose between the emoji and text looks of the character before them.
// With both removed, a glyph stored with a selector equals the same glyph typed without one.
std::string withoutVariationSelectors(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t from = i;
        char32_t c = nextScalar(text, i);
        if (c != 0xFE0F && c != 0xFE0E) out.append(text.substr(from, i - from));
    }
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The space added at both ends lets the first and last words match like the others, while "
// sunflower " does not hold " sun " and "circled" does not set off "circle". The two stems match
// the beginnings of words, as in "smiling" and "grinning".
bool triggers(const std::string& name, const char* trigger) {
    std::string_view t = trigger;
    if (t == "smil" || t == "grin") {
        for (const auto& word : whitespaceSeparatedWords(name))
            if (word.starts_with(t)) return true;
        return false;
    }
    return (" " + name + " ").find(" " + std::string(t) + " ") != std::string::npos;
}

}  // namespace


namespace IconVocabulary {

// Decomposing first splits "é" into "e" and a separate mark, which the loop drops, so "Café" gives
// "cafe". Composing afterwards rejoins what was split without such a mark, such as Hangul
// syllables. If ICU can't supply its normalizers, only ASCII letters are folded and accents stay.
std::vector<std::string> tokens(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return splitIntoWords(asciiLowercased(text));
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString decomposed = decompose->normalize(source, status);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        // A character takes one or two UTF-16 units; a fixed step of one would take surrogate
        // pairs apart.
        i += U16_LENGTH(c);
    }
    icu::UnicodeString folded = compose->normalize(bare.foldCase(), status);
    std::string out;
    folded.toUTF8String(out);
    return splitIntoWords(out);
}

// The forms are candidates and not checked to be real words: "boxes" gives "boxe" and "box". "bus"
// is too short and "glass" ends in "ss", so neither gives any.
std::vector<std::string> singularVariants(std::string_view word) {
    std::vector<std::string> variants;
    if (word.size() < 4 || !word.ends_with("s") || word.ends_with("ss")) return variants;
    variants.emplace_back(word.substr(0, word.size() - 1));
    if (word.ends_with("ies")) variants.push_back(std::string(word.substr(0, word.size() - 3)) + "y");
    if (word.ends_with("es")) variants.emplace_back(word.substr(0, word.size() - 2));
    return variants;
}

std::string searchTerms(std::string_view glyph, std::string_view name) {
    std::string g = withoutVariationSelectors(glyph);
    std::string n = joined(tokens(name));
    std::vector<std::string> parts{n};
    auto keywords = glyphKeywords().find(g);
    parts.push_back(keywords == glyphKeywords().end() ? std::string() : keywords->second);
    for (const auto& rule : themeRules()) {
        for (const char* trigger : rule.triggers) {
            if (triggers(n, trigger)) {
                parts.emplace_back(rule.words);
                // One trigger is enough; going on would only add the same words again.
                break;
            }
        }
    }
    // These tests find the letters anywhere in the name, unlike the whole-word theme triggers.
    if (n.find("white") != std::string::npos) parts.emplace_back("outline outlined hollow light");
    if (n.find("black") != std::string::npos) parts.emplace_back("filled solid dark");
    if (n.find("half") != std::string::npos) parts.emplace_back("split divided half");
    if (n.find("circled digit") != std::string::npos || n.find("circled number") != std::string::npos) {
        parts.emplace_back("number numbered badge counter circle round");
        if (!g.empty()) {
            std::size_t i = 0;
            // Lets a numbered glyph be found by its digits: ① has the value 1 and adds the word
            // "1". U_NO_NUMERIC_VALUE is itself a whole number, so the floor test alone would let
            // it through.
            double value = u_getNumericValue(static_cast<UChar32>(nextScalar(g, i)));
            if (value != U_NO_NUMERIC_VALUE && value == std::floor(value))
                parts.push_back(std::to_string(static_cast<long long>(value)));
        }
    }
    std::vector<std::string> words;
    // Parts may be empty or hold several words, so they are joined and split afresh. The first
    // occurrence of a word is kept, which leaves the name's words in front.
    for (auto& word : tokens(joined(parts)))
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
    return joined(words);
}

// Members are initialised in the order the header declares them: vocabulary reads searchTerms and
// exactTokens reads vocabulary, so reordering those declarations would read members not yet built.
// The function searchTerms has to be qualified because the member of that name hides it.
Entry::Entry(std::string_view glyphText, std::string_view iconName)
    : searchTerms(IconVocabulary::searchTerms(glyphText, iconName)),
      glyph(withoutVariationSelectors(glyphText)),
      name(joined(tokens(iconName))),
      vocabulary(tokens(searchTerms)),
      exactTokens(vocabulary.begin(), vocabulary.end()) {
    auto keywords = glyphKeywords().find(glyph);
    const std::string own = name + " " + (keywords == glyphKeywords().end() ? std::string() : keywords->second);
    for (auto& word : IconVocabulary::tokens(own))
        if (std::find(ownWords.begin(), ownWords.end(), word) == ownWords.end()) ownWords.push_back(std::move(word));
}

// Each word takes the first tier that fits, tried from the highest score down, and one word
// without a tier rejects the whole entry. For the name "full moon", the query "moon" scores 100 +
// 80 = 180 and "full moon" scores 100 + 100 + 300 = 500.
std::optional<int> Entry::score(std::string_view query) const {
    std::string_view trimmed = trimmedWhitespaceAndNewlines(query);
    if (trimmed.empty()) return 0;
    if (withoutVariationSelectors(trimmed) == glyph) return 1000;
    std::vector<std::string> words;
    for (auto& token : tokens(trimmed))
        if (!stopWords().count(token)) words.push_back(std::move(token));
    if (words.empty()) return std::nullopt;
    int total = 0;
    for (const auto& token : words) {
        if (exactTokens.count(token)) {
            total += 100;
            continue;
        }
        // Only the query's word is reduced. The opposite case, "star" typed for a vocabulary word
        // "stars", falls to the prefix test below and earns 60.
        auto variants = singularVariants(token);
        if (std::any_of(variants.begin(), variants.end(),
                        [&](const auto& v) { return exactTokens.count(v) > 0; })) {
            total += 90;
            continue;
        }
        if (std::any_of(vocabulary.begin(), vocabulary.end(),
                        [&](const auto& w) { return w.starts_with(token); })) {
            total += 60;
            continue;
        }
        // Counted in characters, as the query is typed.
        if (icu::UnicodeString::fromUTF8(token).countChar32() < 3) return std::nullopt;
        if (std::any_of(ownWords.begin(), ownWords.end(),
                        [&](const auto& w) { return w.find(token) != std::string::npos; })) {
            total += 20;
            continue;
        }
        return std::nullopt;
    }
    // Built from the words left after the stop words, so "my moon" still earns the 300 for the
    // name "moon".
    std::string phrase = joined(words);
    if (name == phrase)
        total += 300;
    else if (name.starts_with(phrase))
        total += 150;
    else if (name.find(phrase) != std::string::npos)
        total += 80;
    return total;
}

}  // namespace IconVocabulary

}  // namespace mirl
