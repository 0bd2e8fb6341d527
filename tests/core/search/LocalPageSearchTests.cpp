#include <gtest/gtest.h>

#include "core/search/LocalPageSearch.h"

namespace mirl {
namespace {

using LocalPageSearch::Document;
using LocalPageSearch::Query;
using LocalPageSearch::Text;

TEST(LocalPageSearch, DocumentScores) {
    struct Case {
        const char* query;
        const char* title;
        const char* address;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"", "Anything", "https://example.com/", 0.0},
        {"exa", "Docs", "https://www.example.com/", 120.0},          // host without "www."
        {"htt", "Docs", "https://example.com/", 120.0},              // address prefix
        {"the wiki", "The Wikipedia", "https://x.org/", 100.0},      // title prefix
        {"PEDIA", "The Wikipedia", "https://x.org/", 45.0},          // contained, any case
        {"recipe", "Cookbook of the week", "https://x.org/", 24.0},  // synonym as a word
        {"cook recipe", "Recipes for cooks", "https://x.org/", 40.0},
        {"café", "Cafe Central", "https://x.org/", 40.0},  // folded corpus
        {"cat org", "Education", "https://x.org/", 40.0},  // substrings inside words
        {"zebra", "Docs", "https://example.com/", std::nullopt},
        {"--", "Docs", "https://example.com/", std::nullopt},     // no term groups, not contained
        {"-", "a-b", "https://example.com/", 45.0},               // no terms but contained
        {"recipe", "Cookbooks", "https://x.org/", std::nullopt},  // alternatives count only as words
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Query(c.query).score(Document(c.title, c.address)), c.expected)
            << c.query << " / " << c.title;
    }
}

TEST(LocalPageSearch, DocumentHostLosesEveryLowerCaseWww) {
    EXPECT_EQ(Document("", "https://www.shop.www.example.com/").host, "shop.example.com");
    // The removal runs before lower-casing, so a capitalised prefix stays.
    EXPECT_EQ(Document("", "https://WWW.Example.com/").host, "www.example.com");
    EXPECT_EQ(Document("", "not a url").host, "");
    EXPECT_EQ(Document("Title", "https://x.org/caf%C3%A9").corpus, "title https://x.org/cafe");
}

TEST(LocalPageSearch, TextTestsAreFalseForAnEmptyNeedle) {
    EXPECT_FALSE(Text("").isPrefix(Text("")));
    EXPECT_FALSE(Text("").isContained(Text("abc")));
    EXPECT_TRUE(Text("AB").isPrefix(Text("abc")));
    EXPECT_FALSE(Text("abcd").isPrefix(Text("abc")));
    EXPECT_TRUE(Text("bc").isContained(Text("ABC")));
    // Decomposed and precomposed forms meet as NFC.
    EXPECT_EQ(Text("Cafe\u0301").bytes, Text("CAFÉ").bytes);
}

TEST(LocalPageSearch, QueryTermsPatternsAndLiteral) {
    Query query("Docs  Café!");
    EXPECT_EQ(query.text, "Docs  Café!");
    EXPECT_EQ(query.literal, "docs  café!");
    ASSERT_EQ(query.terms.size(), 2u);
    EXPECT_EQ(query.terms[0], (std::vector<std::string>{"docs", "documentation", "reference", "manual"}));
    EXPECT_EQ(query.terms[1], (std::vector<std::string>{"cafe"}));
    EXPECT_EQ(query.patterns.size(), query.terms.size());
    EXPECT_TRUE(Query("?! ..").terms.empty());
}

TEST(LocalPageSearch, SemanticTermsNeedAWordOfFourCharacters) {
    EXPECT_FALSE(Query::hasSemanticTerms("the cat"));
    EXPECT_TRUE(Query::hasSemanticTerms("news"));
    EXPECT_TRUE(Query::hasSemanticTerms("Café"));
    EXPECT_FALSE(Query::hasSemanticTerms(""));
}

class TableEmbedding final : public WordEmbedding {
public:
    bool contains(const std::string& word) const override { return word == "automobile" || word == "dog"; }
    std::vector<std::pair<std::string, double>> neighbours(const std::string&,
                                                           std::size_t count) const override {
        std::vector<std::pair<std::string, double>> all = {
            {"car", 0.2}, {"vehicle", 0.45}, {"truck", 0.4500001}, {"bus", 0.3}, {"tram", 0.1}};
        all.resize(std::min(count, all.size()));
        return all;
    }
};

class CountingSource final : public WordEmbeddingSource {
public:
    std::shared_ptr<const WordEmbedding> load() override {
        ++loads;
        return std::make_shared<TableEmbedding>();
    }
    int loads = 0;
};

TEST(LocalPageSearch, NeighboursWithinDistanceWidenLongWords) {
    auto model = std::make_shared<TableEmbedding>();
    Query query("automobile dog", [&] { return model; });
    // Four neighbours are asked for (the nearer "tram" is fifth in the model's list); 0.45
    // qualifies, 0.4500001 does not.
    EXPECT_EQ(query.terms[0], (std::vector<std::string>{"automobile", "car", "vehicle", "bus"}));
    // Three characters never consult the model.
    EXPECT_EQ(query.terms[1], (std::vector<std::string>{"dog"}));
}

TEST(LocalPageSearch, WorkerLoadsOnceAndNotWhenCancelled) {
    auto source = std::make_shared<CountingSource>();
    LocalPageSearch::SemanticWorker worker(source);
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(worker.relatedTerms("automobile", cancelled), Query("automobile"));
    EXPECT_FALSE(worker.loaded());
    CancellationToken live;
    EXPECT_EQ(worker.relatedTerms("automobile", live).terms[0].size(), 4u);
    worker.relatedTerms("automobile", live);
    EXPECT_EQ(source->loads, 1);

    LocalPageSearch::SemanticWorker none;
    EXPECT_EQ(none.relatedTerms("automobile", live), Query("automobile"));
}

}  // namespace
}  // namespace mirl
