#include <gtest/gtest.h>

#include "core/base/UnicodeText.h"
#include "core/library/HistorySearch.h"
#include "support/ManualBackgroundQueue.h"
#include "HistoryFixtures.h"

using namespace mirl;
using namespace mirl::test;

namespace {

std::vector<std::size_t> searched(HistorySearchCache& cache, const std::vector<Visit>& visits, std::uint64_t revision,
                                  const std::string& query) {
    CancellationToken running;
    auto result = cache.search(visits, revision, query, running);
    EXPECT_TRUE(result) << query;
    return result.value_or(std::vector<std::size_t>{});
}

// A model whose only neighbour of "film" is "movie".
class TinyEmbedding final : public WordEmbedding {
public:
    bool contains(const std::string& word) const override { return word == "film"; }
    std::vector<std::pair<std::string, double>> neighbours(const std::string& word, std::size_t) const override {
        if (word == "film") return {{"movie", 0.2}};
        return {};
    }
};

class TinyEmbeddingSource final : public WordEmbeddingSource {
public:
    std::shared_ptr<const WordEmbedding> load() override {
        ++loads;
        return std::make_shared<TinyEmbedding>();
    }
    int loads = 0;
};

}  // namespace

// Every visit's texts are what lower-casing, folding and composing its title and address give,
// whether they fold like ASCII (and skip the Unicode work) or not.
TEST(HistorySearch, TextsAreTheFoldedTitleAndAddress) {
    struct Case {
        const char* title;
        const char* address;
        const char* corpus;
    };
    const Case cases[] = {
        {"Recipes For A New Day", "https://www.Cooking.example/Soup?Q=1", "recipes for a new day https://www.cooking.example/soup?q=1"},
        {"news — page “4” ‘x’", "https://news.example/a", "news — page “4” ‘x’ https://news.example/a"},
        {"Café Müller", "https://cafe.example/", "cafe muller https://cafe.example/"},
        {"STRASSE Straße", "https://strasse.example/", "strasse strasse https://strasse.example/"},
        {"ÉCOLE", "https://École.example/É", "ecole https://ecole.example/e"},
        {"encoded", "https://docs.example/caf%C3%A9%20menu", "encoded https://docs.example/cafe menu"},
        {"", "https://Only.Address.example/Path", " https://only.address.example/path"},
        {"Ｆｕｌｌ width", "https://w.example/", "ｆｕｌｌ width https://w.example/"},
        {"tab\tand\nlines", "HTTP://UPPER.EXAMPLE/", "tab\tand\nlines http://upper.example/"},
    };
    for (const auto& c : cases) {
        Visit visit = visitAt(Date(), c.address, c.title);
        const auto text = HistorySearchText::make(visit);
        EXPECT_EQ(text.visitTitle(), visit.title) << c.title;
        EXPECT_EQ(text.visitAddress(), visit.address) << c.title;
        EXPECT_EQ(text.title(), lowercased(visit.title)) << c.title;
        EXPECT_EQ(text.address(), lowercased(visit.address)) << c.title;
        EXPECT_EQ(text.corpus(), LocalPageSearch::Text(LocalPageSearch::Document::corpusOf(visit.title, visit.address)).bytes)
            << c.title;
        EXPECT_EQ(text.corpus(), c.corpus) << c.title;
    }
    EXPECT_EQ(HistorySearchText::make(visitAt(Date(), "https://www.Mixed.example/x", "t")).host(), "mixed.example");
}

TEST(HistorySearch, MatchesHostsAddressesTitlesAndWords) {
    std::vector<Visit> visits = {
        visitAt(utc(2024, 5, 1), "https://www.example.com/news", "Daily News"),
        visitAt(utc(2024, 5, 1), "https://shop.example.org/caf%C3%A9", "Menu"),
        visitAt(utc(2024, 5, 1), "https://docs.test/guide", "Café Guide"),
        visitAt(utc(2024, 5, 1), "http://localhost:8080/", ""),
    };
    struct Case {
        const char* query;
        std::vector<std::size_t> matches;
    };
    const Case cases[] = {
        {"exam", {0, 1}},        // host without "www."; any text holding the word
        {"https://shop", {1}},   // address prefix
        {"daily", {0}},          // title, any case
        {"NEWS", {0}},
        {"cafe", {1, 2}},        // words fold accents, decoded addresses count
        {"Café guide", {2}},
        {"localhost", {3}},
        {"!!!", {}},             // no words: only the prefix and contains rules
        {"/guide", {2}},
        {"nothing here", {}},
    };
    HistorySearchCache cache;
    for (const auto& c : cases) EXPECT_EQ(searched(cache, visits, 1, c.query), c.matches) << c.query;
}

TEST(HistorySearch, ExpandedMatchesNeedTheDocumentScore) {
    std::vector<Visit> visits = {visitAt(utc(2024, 5, 1), "https://a.test/", "movie night"),
                                 visitAt(utc(2024, 5, 1), "https://b.test/", "film club")};
    auto source = std::make_shared<TinyEmbeddingSource>();
    HistorySearchCache cache(source);
    // "film" finds the film club directly; the movie page only through the neighbour, and the
    // document scoring (which knows the neighbour too) accepts it.
    EXPECT_EQ(searched(cache, visits, 1, "film"), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(cache.semanticDocumentCount(), 1u);
    EXPECT_EQ(source->loads, 1);
    searched(cache, visits, 1, "film");
    EXPECT_EQ(source->loads, 1);
}

TEST(HistorySearch, RefusesOlderRevisionsAndKeepsTextsOfUnchangedVisits) {
    std::vector<Visit> visits = {visitAt(utc(2024, 5, 1), "https://a.test/", "alpha"),
                                 visitAt(utc(2024, 5, 1), "https://b.test/", "beta")};
    HistorySearchCache cache;
    EXPECT_EQ(searched(cache, visits, 1, "alpha"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(cache.madeTexts(), 2u);

    cache.invalidate(3, false);
    CancellationToken running;
    EXPECT_FALSE(cache.search(visits, 2, "alpha", running));
    EXPECT_FALSE(cache.revision());
    EXPECT_EQ(cache.textCount(), 2u);
    // An older announcement changes nothing.
    cache.invalidate(2, true);
    EXPECT_EQ(cache.minimumRevision(), 3u);
    EXPECT_EQ(cache.textCount(), 2u);

    // A new count and date keep the text; a new title makes it again.
    visits[0].count = 5;
    visits[0].date = utc(2024, 5, 2);
    visits[1].title = "gamma";
    EXPECT_EQ(searched(cache, visits, 3, "gamma"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(cache.madeTexts(), 1u);
    EXPECT_EQ(cache.revision(), 3u);

    // A reset makes every text again.
    cache.invalidate(4, true);
    EXPECT_EQ(cache.textCount(), 0u);
    EXPECT_EQ(searched(cache, visits, 4, "alpha"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(cache.madeTexts(), 2u);
    // An announcement of a revision the cache already has keeps it.
    cache.invalidate(4, false);
    EXPECT_EQ(cache.revision(), 4u);
}

TEST(HistorySearch, TextsMadeAheadServeTheFirstSearch) {
    std::vector<Visit> visits = {visitAt(utc(2024, 5, 1), "https://a.test/", "alpha"),
                                 visitAt(utc(2024, 5, 1), "https://b.test/", "beta")};
    HistorySearchCache cache;
    CancellationToken running;
    ASSERT_TRUE(cache.prepare(visits, 1, running));
    EXPECT_EQ(cache.revision(), 1u);
    EXPECT_EQ(cache.madeTexts(), 2u);
    // Made again for nothing: the first search finds them.
    EXPECT_TRUE(cache.prepare(visits, 1, running));
    EXPECT_EQ(searched(cache, visits, 1, "beta"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(cache.madeTexts(), 2u);
    EXPECT_EQ(cache.revision(), 1u);

    // An older revision than the newest announced, or a cancelled one, makes nothing.
    cache.invalidate(3, false);
    EXPECT_FALSE(cache.prepare(visits, 2, running));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(cache.prepare(visits, 3, cancelled));
    EXPECT_FALSE(cache.revision());
}

TEST(HistorySearch, ACancelledRebuildKeepsTheOldCache) {
    std::vector<Visit> visits = {visitAt(utc(2024, 5, 1), "https://a.test/", "alpha")};
    HistorySearchCache cache;
    searched(cache, visits, 1, "alpha");
    CancellationToken cancelled;
    cancelled.cancel();
    visits.push_back(visitAt(utc(2024, 5, 1), "https://b.test/", "beta"));
    cache.invalidate(2, false);
    EXPECT_FALSE(cache.search(visits, 2, "beta", cancelled));
    EXPECT_EQ(cache.textCount(), 1u);
}

TEST(HistorySearch, TheWorkerPlansTheSectionsOfItsMatches) {
    ManualBackgroundQueue background;
    HistorySearchWorker worker(background, std::make_shared<NoWordEmbedding>());
    auto source = std::make_shared<HistorySearchSource>();
    Date day = utc(2024, 5, 1, 4);
    source->visits = {visitAt(utc(2024, 5, 1, 15), "https://a.test/", "alpha"),
                      visitAt(utc(2024, 5, 1, 14), "https://b.test/", "beta"),
                      visitAt(utc(2024, 5, 1, 13), "https://c.test/", "alpha two")};
    source->days = {day, day, day};
    source->dayTitles = {{day, "the day"}};
    worker.invalidate(1, true);
    std::optional<HistorySearchResult> result;
    worker.search(source, 1, "alpha", {"America/New_York", "en_US"}, std::make_shared<CancellationToken>(),
                  [&](std::optional<HistorySearchResult> r) { result = std::move(r); });
    background.runAll();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->matches, (std::vector<std::size_t>{0, 2}));
    ASSERT_EQ(result->sections.size(), 1u);
    EXPECT_EQ(result->sections[0].title, "the day");
    EXPECT_EQ(result->sections[0].end, 2u);
    EXPECT_EQ(result->sections[0].sessions.size(), 2u);

    // Everything matching needs no sections: the page shows the whole history.
    worker.search(source, 1, "test", {"America/New_York", "en_US"}, std::make_shared<CancellationToken>(),
                  [&](std::optional<HistorySearchResult> r) { result = std::move(r); });
    background.runAll();
    EXPECT_EQ(result->matches.size(), 3u);
    EXPECT_TRUE(result->sections.empty());

    // A search for a revision older than the announced one gives nothing.
    worker.invalidate(2, false);
    bool called = false;
    worker.search(source, 1, "alpha", {"America/New_York", "en_US"}, std::make_shared<CancellationToken>(),
                  [&](std::optional<HistorySearchResult> r) {
                      called = true;
                      result = std::move(r);
                  });
    background.runAll();
    EXPECT_TRUE(called);
    EXPECT_FALSE(result);
}
