#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The words under which a personal icon (a glyph and its name) can be found, and how a typed
// query scores against them.
namespace IconVocabulary {

// The text folded case- and diacritic-insensitively, lower-cased and split into words.
std::vector<std::string> tokens(std::string_view text);
// The words of an entry: its name, the keywords of its glyph, the words of the theme rules its
// name triggers and of the name rules (outline, filled, half, circled numbers), each once.
std::string searchTerms(std::string_view glyph, std::string_view name);
// A word's singular forms: "stars" gives "star"; "berries" gives "berrie", "berry", "berri".
std::vector<std::string> singularVariants(std::string_view word);

struct Entry {
    Entry(std::string_view glyph, std::string_view name);

    // The score of a query, or none when it doesn't match: 0 for an empty query, 1000 for the
    // glyph itself, else per word 100 (exact), 90 (a singular form), 60 (a prefix) or 20 (inside
    // one of the icon's own words, for words of three characters or more), plus 300, 150 or 80 when the name is,
    // begins with or holds the query. Every word must match; stop words are ignored.
    std::optional<int> score(std::string_view query) const;

    std::string searchTerms;
    std::string glyph;
    std::string name;
    std::vector<std::string> vocabulary;
    std::set<std::string> exactTokens;
    // The words of the icon's own name and glyph keywords, without the themes' related words: a
    // query found only inside a word is looked for among these, or "cat" would find every lock
    // and key through "authentication".
    std::vector<std::string> ownWords;
};

}  // namespace IconVocabulary

}  // namespace mirl
