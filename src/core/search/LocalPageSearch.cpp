/*
 * Prepares page titles and addresses for searching and scores them against a typed query. A
 * Document holds lower-cased parts plus a folded corpus, and a Query expands each word into
 * itself, its synonyms and, with an embedding, close neighbours. Query::score() tries prefix and
 * substring matches first and goes word by word only when they fail. SemanticWorker loads the
 * embedding on first use and reuses it for later queries under a lock.
 */
#include "core/search/LocalPageSearch.h"

#include <cstring>
#include <map>

#include "core/base/UnicodeText.h"
#include "core/base/Url.h"

namespace mirl::LocalPageSearch {

namespace {

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool containsBytes(std::string_view haystack, std::string_view needle) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

std::string removingAll(std::string text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

// Start of the UTF-8 sequence that ends just before `offset`.
std::size_t previousCharacterStart(std::string_view text, std::size_t offset) {
    // The offset must be at least 1; hasWord() tests for position 0 before calling.
    std::size_t i = offset - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

// Summarises a text in bits that can rule a match out: a text containing another has every bit of
// the other's mask, while a set bit proves nothing, as "a" (97) and "!" (33) share bit 33. For
// "ab", bits 33 and 34 of the bytes are set, and the pair gives ((97 * 31) ^ 98) & 255 = 221,
// which is bit 29 of pairs[3].
ByteMask byteMask(std::string_view bytes) {
    // Local words: stores into the result could alias the text's bytes, so the compiler would
    // write them back on every byte.
    std::uint64_t seen = 0;
    std::uint64_t pairs[4] = {0, 0, 0, 0};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!bytes.empty()) seen |= std::uint64_t{1} << (data[0] & 63);
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        unsigned previous = data[i - 1];
        unsigned c = data[i];
        seen |= std::uint64_t{1} << (c & 63);
        unsigned pair = ((previous * 31) ^ c) & 255;
        pairs[pair >> 6] |= std::uint64_t{1} << (pair & 63);
    }
    ByteMask mask;
    mask.bytes = seen;
    for (int i = 0; i < 4; ++i) mask.pairs[i] = pairs[i];
    return mask;
}

Text::Text(std::string_view text) : bytes(composed(lowercased(text))) {}

// Takes the bytes as they are, so they must already be lower-cased and composed the way the
// constructor does it.
Text Text::fromPrepared(std::string bytes) {
    Text text;
    text.bytes = std::move(bytes);
    return text;
}

bool Text::isPrefix(const Text& whole) const { return !bytes.empty() && hasPrefix(whole.bytes, bytes); }

bool Text::isContained(const Text& haystack) const { return containsBytes(haystack.bytes, bytes); }

// Title and address are folded apart: the space between them neither composes nor reorders
// with its neighbours, so this is the folding of the joined text, and a plain address skips
// the Unicode work.
std::string Document::corpusOf(std::string_view title, std::string_view address) {
    std::string text = folded(title);
    text += ' ';
    text += corpusAddressOf(address);
    return text;
}

std::string Document::corpusAddressOf(std::string_view address) {
    // Declared outside the if because address becomes a view into it. When decoding fails, the
    // address is used as written.
    std::optional<std::string> decoded;
    if (address.find('%') != std::string_view::npos && (decoded = percentDecoded(address)))
        address = *decoded;
    // folded() of ASCII text lower-cases it.
    return folded(address);
}

Document::Document(std::string_view title, std::string_view address)
    : title(lowercased(title)), address(lowercased(address)), corpus(corpusOf(title, address)) {
    if (auto url = Url::parse(address); url && url->host())
        host = lowercased(removingAll(*url->host(), "www."));
}

// The first three parts are stored untouched and must already have the form the constructor gives
// them; the corpus is folded here from the original title and address.
Document Document::fromParts(std::string lowerTitle, std::string lowerAddress, std::string host,
                             std::string_view title, std::string_view address) {
    Document document;
    document.title = std::move(lowerTitle);
    document.address = std::move(lowerAddress);
    document.host = std::move(host);
    document.corpus = corpusOf(title, address);
    return document;
}

DocumentView::DocumentView(const Document& document)
    : title(document.title), address(document.address), host(document.host), corpus(document.corpus) {}

bool Document::hasWord(std::string_view word) const { return DocumentView(*this).hasWord(word); }

bool DocumentView::hasWord(std::string_view word) const {
    if (word.empty()) return false;
    std::string_view text = corpus;
    // Later places are tried when one lies inside a longer word: for "docs" in "docsify docs", the
    // match at 0 fails at its end and the one at 8 succeeds.
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        bool startsWord = at == 0 || !isWordCharacter(text, previousCharacterStart(text, at));
        bool endsWord = at + word.size() == text.size() || !isWordCharacter(text, at + word.size());
        if (startsWord && endsWord) return true;
    }
    return false;
}

// Entries work in one direction: "shopping" leads to "shop", yet "shop" is no key. The pointer
// refers to a static table, so callers need not copy the list.
const std::vector<std::string>* synonyms(std::string_view word) {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        {"documentation", {"docs", "reference", "manual"}},
        {"docs", {"documentation", "reference", "manual"}},
        {"tutorial", {"guide", "tutorials", "walkthrough"}},
        {"guide", {"tutorial", "walkthrough"}},
        {"recipe", {"recipes", "cooking", "cookbook"}},
        {"recipes", {"recipe", "cooking", "cookbook"}},
        {"music", {"songs", "song", "audio"}},
        {"song", {"music", "songs"}},
        {"video", {"videos", "youtube"}},
        {"videos", {"video", "youtube"}},
        {"email", {"mail", "gmail", "outlook"}},
        {"mail", {"email", "gmail", "outlook"}},
        {"flight", {"flights", "airfare"}},
        {"flights", {"flight", "airfare"}},
        {"shopping", {"shop", "store", "buy"}},
        {"map", {"maps", "directions"}},
        {"maps", {"map", "directions"}},
        {"bookmark", {"bookmarks", "favorites"}},
        {"bookmarks", {"bookmark", "favorites"}},
        {"search", {"searches", "query"}},
    };
    auto found = table.find(word);
    return found == table.end() ? nullptr : &found->second;
}

std::vector<std::string> Query::alternatives(const std::string& word, const EmbeddingProvider& embedding) {
    // The typed word must stay first, as score() treats front() differently from the rest.
    std::vector<std::string> group{word};
    if (const auto* words = synonyms(word)) group.insert(group.end(), words->begin(), words->end());
    if (embedding && characterCount(word) >= 4) {
        if (auto model = embedding(); model && model->contains(word)) {
            for (const auto& [neighbour, distance] : model->neighbours(word, 4)) {
                if (distance <= 0.45) group.push_back(neighbour);
            }
        }
    }
    return group;
}

Query::Query(std::string_view text, const EmbeddingProvider& embedding)
    : text(text), literal(composed(lowercased(text))), lowerText_(lowercased(text)) {
    for (const auto& word : splitIntoWords(folded(text))) {
        auto group = alternatives(word, embedding);
        std::vector<std::string> forms;
        std::vector<ByteMask> masks;
        forms.reserve(group.size());
        for (const auto& alternative : group) {
            // Composed like the bytes of Text, with the mask taken from that same form. terms,
            // patterns and patternMasks stay parallel by index.
            forms.push_back(composed(alternative));
            masks.push_back(byteMask(forms.back()));
        }
        terms.push_back(std::move(group));
        patterns.push_back(std::move(forms));
        patternMasks.push_back(std::move(masks));
    }
    literalMask = byteMask(literal);
}

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (isAscii(text) && isAscii(part)) {
        if (part.empty() || part.size() > text.size()) return false;
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
        for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
            std::size_t j = 0;
            while (j < part.size() && lower(text[i + j]) == lower(part[j])) ++j;
            if (j == part.size()) return true;
        }
        return false;
    }
    return caseInsensitiveContains(text, part);
}

}  // namespace

std::optional<double> Query::score(const DocumentView& document) const {
    std::string_view q = lowerText_;
    // Zero is a match for an empty query, distinct from no value, which means no match.
    if (q.empty()) return 0.0;
    if (hasPrefix(document.host, q) || hasPrefix(document.address, q)) return 120.0;
    if (hasPrefix(document.title, q)) return 100.0;
    if (containsIgnoringCase(document.title, text) || containsIgnoringCase(document.address, text))
        return 45.0;
    if (terms.empty()) return std::nullopt;
    double running = 40;
    for (const auto& group : terms) {
        // The word itself may match inside a longer one, its alternatives only as whole words. For
        // "maps route" against the corpus "route directions home", "maps" is missing but
        // "directions" stands alone, so the score drops to 24 and stays there when "route" is
        // found. A group without a hit ends the match.
        if (document.corpus.find(group.front()) != std::string::npos) continue;
        bool satisfied = false;
        for (std::size_t i = 1; i < group.size() && !satisfied; ++i) satisfied = document.hasWord(group[i]);
        if (!satisfied) return std::nullopt;
        running = 24;
    }
    return running;
}

// Uses the same four-character limit as alternatives(), so false means that an embedding would add
// nothing to a query of this text.
bool Query::hasSemanticTerms(std::string_view text) {
    for (const auto& word : splitIntoWords(folded(text))) {
        if (characterCount(word) >= 4) return true;
    }
    return false;
}

SemanticWorker::SemanticWorker(std::shared_ptr<WordEmbeddingSource> source) : source_(std::move(source)) {}

Query SemanticWorker::relatedTerms(std::string_view text, const CancellationToken& token) {
    // Held through loading and building the query, so two threads cannot load twice; loaded()
    // waits as well.
    std::lock_guard guard(lock_);
    if (token.isCancelled()) return Query(text);
    if (!loaded_) {
        embedding_ = source_ ? source_->load() : nullptr;
        // Set even when there is no source or the load gives null, so an absent model is not
        // looked for again.
        loaded_ = true;
    }
    // A call cancelled during the load returns a query without neighbours but leaves the model in
    // place for the next one.
    if (token.isCancelled()) return Query(text);
    auto model = embedding_;
    return Query(text, [model] { return model; });
}

bool SemanticWorker::loaded() const {
    std::lock_guard guard(lock_);
    return loaded_;
}

}  // namespace mirl::LocalPageSearch
