#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/CancellationToken.h"

namespace mirl {

// A word-vector model that can widen a query word with its neighbours. Linux has no system
// model, so the default source has none and queries carry their words and synonyms only.
class WordEmbedding {
public:
    virtual ~WordEmbedding() = default;
    virtual bool contains(const std::string& word) const = 0;
    // Up to `count` neighbours of the word, nearest first, with their cosine distances.
    virtual std::vector<std::pair<std::string, double>> neighbours(const std::string& word,
                                                                   std::size_t count) const = 0;
};

// Where a semantic worker gets its model, asked once per worker.
class WordEmbeddingSource {
public:
    virtual ~WordEmbeddingSource() = default;
    virtual std::shared_ptr<const WordEmbedding> load() = 0;
};

// The default source: no model on this system.
class NoWordEmbedding final : public WordEmbeddingSource {
public:
    std::shared_ptr<const WordEmbedding> load() override { return nullptr; }
};

// The local text search that ranks known pages (history, open tabs, bookmarks, built-in pages)
// against typed text. Preparation (Text, Document, Query) is paid once per page and per query,
// so scoring is byte tests over prepared text. Values are immutable and usable on any thread.
namespace LocalPageSearch {

// A summary of which byte values (modulo 64) and which pairs of adjacent bytes (hashed to 256
// bits) occur in a text: a needle whose summary has a bit the haystack's lacks cannot occur in
// it, which spares most byte searches. The pairs are many, so that a title and an address set
// only a fraction of them.
struct ByteMask {
    std::uint64_t bytes = 0;
    std::uint64_t pairs[4] = {0, 0, 0, 0};
    bool mayOccurIn(const ByteMask& haystack) const {
        return ((bytes & ~haystack.bytes) | (pairs[0] & ~haystack.pairs[0]) | (pairs[1] & ~haystack.pairs[1]) |
                (pairs[2] & ~haystack.pairs[2]) | (pairs[3] & ~haystack.pairs[3])) == 0;
    }
    ByteMask& operator|=(const ByteMask& other) {
        bytes |= other.bytes;
        for (int i = 0; i < 4; ++i) pairs[i] |= other.pairs[i];
        return *this;
    }
};
ByteMask byteMask(std::string_view bytes);

// The UTF-8 bytes of a lower-cased, composed (NFC) string.
struct Text {
    std::string bytes;

    Text() = default;
    // Lower-cases and composes `text`.
    explicit Text(std::string_view text);
    static Text fromPrepared(std::string bytes);

    // Both false for an empty first text.
    bool isPrefix(const Text& whole) const;
    bool isContained(const Text& haystack) const;
    bool operator==(const Text&) const = default;
};

struct Document;

// A document's fields wherever a caller keeps them (a prepared record keeps them in one buffer).
struct DocumentView {
    std::string_view title;
    std::string_view address;
    std::string_view host;
    std::string_view corpus;

    DocumentView(std::string_view title, std::string_view address, std::string_view host,
                 std::string_view corpus)
        : title(title), address(address), host(host), corpus(corpus) {}
    DocumentView(const Document& document);  // NOLINT: a document is its own view

    // Whether `word` is one of the corpus's words (it stands between non-word characters).
    bool hasWord(std::string_view word) const;
    bool operator==(const DocumentView&) const = default;
};

// A page ready for scoring: its title and address lower-cased, its host without "www.", and
// the folded text of title and decoded address whose words the alternatives of a query match.
struct Document {
    std::string title;
    std::string address;
    std::string host;
    std::string corpus;

    Document() = default;
    Document(std::string_view title, std::string_view address);
    // The same document from parts a caller has already made: the lower-cased title and
    // address and the host as above; the corpus is made from the original title and address.
    static Document fromParts(std::string lowerTitle, std::string lowerAddress, std::string host,
                              std::string_view title, std::string_view address);

    // The corpus of a title and an address: the folded title, a space and corpusAddressOf().
    static std::string corpusOf(std::string_view title, std::string_view address);
    // The address as the corpus holds it: percent-decoded when it decodes, then folded.
    static std::string corpusAddressOf(std::string_view address);

    // Whether `word` is one of the corpus's words (it stands between non-word characters).
    bool hasWord(std::string_view word) const;
    bool operator==(const Document&) const = default;
};

// Gives a query word's neighbours while a query is built; none when there is no model.
using EmbeddingProvider = std::function<std::shared_ptr<const WordEmbedding>()>;

// Typed text prepared for matching: its words (folded), each with its alternatives (fixed
// synonyms, then model neighbours), and the byte forms the first-pass matchers compare.
struct Query {
    std::string text;
    std::vector<std::vector<std::string>> terms;
    std::string literal;
    std::vector<std::vector<std::string>> patterns;
    // byteMask() of `literal` and of every pattern, in the same shape.
    ByteMask literalMask;
    std::vector<std::vector<ByteMask>> patternMasks;

    Query() = default;
    explicit Query(std::string_view text, const EmbeddingProvider& embedding = {});

    // None for no match; else 0, 24, 40, 45, 100 or 120.
    std::optional<double> score(const DocumentView& document) const;
    // Whether some word of the folded text has 4 characters or more.
    static bool hasSemanticTerms(std::string_view text);
    // The alternatives of one folded word: itself, its synonyms, then its model neighbours.
    static std::vector<std::string> alternatives(const std::string& word, const EmbeddingProvider& embedding);

    bool operator==(const Query& other) const { return text == other.text && terms == other.terms; }

private:
    std::string lowerText_;
};

// The fixed synonyms of a folded word, or none.
const std::vector<std::string>* synonyms(std::string_view word);

// Builds queries widened by a word model, loading the model on the first call that is not
// cancelled. Calls are serialised, so the model is never used from two threads at once.
class SemanticWorker {
public:
    explicit SemanticWorker(
        std::shared_ptr<WordEmbeddingSource> source = std::make_shared<NoWordEmbedding>());

    Query relatedTerms(std::string_view text, const CancellationToken& token);
    bool loaded() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<WordEmbeddingSource> source_;
    std::shared_ptr<const WordEmbedding> embedding_;
    bool loaded_ = false;
};

}  // namespace LocalPageSearch

}  // namespace mirl
