/*
 * Checks how candidate rows become a short ordered list. Table tests pin down the parts: the keys
 * that make two rows duplicates, the tiers that say how well a row fits the text, and the text
 * scores. The selection tests pass candidate lists through select() and look at which ids come out
 * and where. The collector tests cover the bounded list that keeps the best row per key. Random
 * inputs use fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "SuggestionFixtures.h"
#include "core/omnibar/SuggestionRanking.h"
#include "core/network/TopLevelDomains.h"

namespace mirl {
namespace {

using test::makeRow;
using K = SuggestionKind;

class Ranking : public ::testing::Test {
protected:
    TopLevelDomains domains;

    // Returns the ids in final order. No memo is passed, so a result rests on the arguments and
    // domains alone, which the memo test needs for its expected values.
    std::vector<std::string> select(std::vector<ScoredSuggestion> candidates, const std::string& text,
                                    std::optional<std::string> typedHost = std::nullopt) {
        std::vector<std::string> ids;
        for (const auto& row : selectRows(std::move(candidates), text, typedHost, domains))
            ids.push_back(row.id);
        return ids;
    }
};

TEST_F(Ranking, DestinationKeys) {
    struct Case {
        const char* destination;
        K kind;
        const char* expected;
    };
    // Scheme and host lose their letter case, but a path keeps it. A port goes only when it is the
    // default of its own scheme, so 443 stays on http. The kind matters too: example.com becomes
    // an https address as a site, but a lower-cased query as a search.
    const Case cases[] = {
        {"mirl://History", K::page, "mirl://history"},
        {"HTTPS://Example.COM:443", K::history, "https://example.com/"},
        {"http://Example.com:80/A?b=C#d", K::history, "http://example.com/A?b=C#d"},
        {"https://example.com:8443", K::history, "https://example.com:8443/"},
        {"http://example.com:443/", K::history, "http://example.com:443/"},
        {"example.com", K::site, "https://example.com/"},
        {"Example.com", K::search, "search:example.com"},
        {"Hello World", K::search, "search:hello world"},
        {"https://user@Example.com/x", K::tab, "https://user@example.com/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(destinationKey(c.destination, c.kind, domains), c.expected) << c.destination;
    }
}

TEST_F(Ranking, AddressMatchKeys) {
    EXPECT_EQ(addressMatchKey("HTTPS://WWW.Example.com/"), "example.com");
    EXPECT_EQ(addressMatchKey("example.com/Path?q=1"), "example.com/Path?q=1");
    EXPECT_EQ(addressMatchKey("Example.com/"), "example.com");
    EXPECT_EQ(addressMatchKey("http://www.A.b#Frag"), "a.b#Frag");
}

TEST_F(Ranking, RelevanceTiers) {
    struct Case {
        const char* text;
        Suggestion row;
        int expected;
    };
    // Tier 2 is the whole address, tier 1 a partial fit and 0 none. A search row stays at 0 even
    // on an equal address, and the results page fits its own address but not the query word news.
    // A title match counts for the site- row but not for the remote-site- row, and é matches e.
    const Case cases[] = {
        {"example.com", makeRow("history-a", K::history, "https://www.example.com/"), 2},
        {"example.com", makeRow("search-a", K::search, "https://www.example.com/"), 0},
        {"example.com/docs", makeRow("history-a", K::history, "https://example.com/blog"), 0},
        {"example.com/docs", makeRow("history-a", K::history, "https://example.com/docs/intro"), 1},
        {"example", makeRow("history-a", K::history, "https://example.com/blog"), 1},
        {"news site", makeRow("favorite-a", K::favorite, "https://news.example.com/"), 1},
        {"news site", makeRow("tab-a", K::tab, "https://news.example.com/"), 1},
        {"news", makeRow("history-g", K::history, "https://www.google.com/search?q=news"), 0},
        {"www.google.com/search?q=news",
         makeRow("history-g", K::history, "https://www.google.com/search?q=news"), 2},
        {"", makeRow("history-a", K::history, "https://example.com/"), 0},
        {"EXAMPLE.com/Path", makeRow("history-a", K::history, "example.com/path"), 0},
        {"wiki", makeRow("site-https://w.org", K::site, "https://w.org", "Wikipedia"), 1},
        {"wiki", makeRow("remote-site-https://w.org", K::site, "https://w.org", "Wikipedia"), 0},
        {"wiki", makeRow("site-https://w.org", K::site, "https://w.org", "Encyclopedia"), 0},
        {"café", makeRow("site-https://c.org", K::site, "https://c.org", "Le Cafe"), 1},
        {"wiki", makeRow("page-history", K::page, "mirl://history"), 0},
    };
    for (const auto& c : cases) {
        // Lowered, EXAMPLE.com/Path equals that row's example.com/path, yet the expected tier is
        // 0: case still counts in a path, so the text as typed has to go in as well.
        std::string lowered = c.text;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
        EXPECT_EQ(relevanceTier(c.row, lowered, c.text, domains), c.expected) << c.text << " / " << c.row.id;
    }
}

TEST_F(Ranking, OrderIsAStrictWeakOrder) {
    // Twelve ids, four scores and three tiers spread over 60 items give plenty of ties, the cases
    // where a comparison most easily contradicts itself.
    std::mt19937 random(7);
    std::vector<std::pair<ScoredSuggestion, int>> items;
    for (int i = 0; i < 60; ++i) {
        ScoredSuggestion s{makeRow("r" + std::to_string(random() % 12), K::history, "x"),
                           static_cast<double>(random() % 4)};
        items.push_back({s, static_cast<int>(random() % 3)});
    }
    auto less = [](const auto& a, const auto& b) {
        return isOrderedBefore(a.first, a.second, b.first, b.second);
    };
    // std::sort has undefined behavior unless the order is irreflexive, asymmetric and transitive,
    // and ties carry over from a to c as well. The loops try all 60 * 60 * 60 = 216000 triples, so
    // the cost grows with the cube of the item count.
    for (const auto& a : items) {
        EXPECT_FALSE(less(a, a));
        for (const auto& b : items) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a));
            }
            for (const auto& c : items) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                bool abEquivalent = !less(a, b) && !less(b, a);
                bool bcEquivalent = !less(b, c) && !less(c, b);
                if (abEquivalent && bcEquivalent) {
                    EXPECT_TRUE(!less(a, c) && !less(c, a));
                }
            }
        }
    }
}

TEST_F(Ranking, SelectionLimitsAndOrder) {
    EXPECT_TRUE(select({}, "x").empty());
    // A third open tab is refused even above everything else; commands are limited only by six.
    EXPECT_EQ(select({{makeRow("tab-1", K::tab, "https://a.org/"), 900},
                      {makeRow("tab-2", K::tab, "https://b.org/"), 800},
                      {makeRow("tab-3", K::tab, "https://c.org/"), 700},
                      {makeRow("closed-1", K::closed, "https://d.org/"), 1}},
                     "zzz"),
              (std::vector<std::string>{"tab-1", "tab-2", "closed-1"}));
    std::vector<ScoredSuggestion> commands;
    for (int i = 0; i < 8; ++i)
        commands.push_back(
            {makeRow("command-" + std::to_string(i), K::command, "c" + std::to_string(i)), 10.0 - i});
    EXPECT_EQ(select(commands, "c").size(), 6u);
}

TEST_F(Ranking, TypedSearchIsRaisedUnlessATypedHostIsGiven) {
    auto search = [](double score) {
        return ScoredSuggestion{makeRow("input", K::search, "two words", "two words"), score};
    };
    // A frequent-site row shares tier 0 with the typed search.
    ScoredSuggestion site{makeRow("frequent-site-a", K::site, "https://a.org/"), 170};
    // As given, 70 loses to 170, so the search can lead only if it is raised: 185 beats 170, 160
    // does not. The last case passes a typed host, and the site stays ahead.
    EXPECT_EQ(select({search(70), site}, "two words").front(), "input");       // raised to 185
    EXPECT_EQ(select({search(70), site}, "word").front(), "frequent-site-a");  // raised to 160 only
    EXPECT_EQ(select({search(70), site}, "a.org", std::string("a.org")).front(), "frequent-site-a");
}

TEST_F(Ranking, InputRowIsAlwaysKept) {
    std::vector<ScoredSuggestion> candidates;
    // Ten candidates compete for six places, and input has the lowest score, 1. It still comes
    // out, in last place, while command-b with 93 does not.
    for (int i = 0; i < 6; ++i) {
        candidates.push_back(
            {makeRow("search-s" + std::to_string(i), K::search, "s", "s" + std::to_string(i)), 100.0 - i});
    }
    candidates.push_back({makeRow("frequent-site-x", K::site, "https://x.org/"), 95});
    candidates.push_back({makeRow("command-a", K::command, ""), 94});
    candidates.push_back({makeRow("command-b", K::command, ""), 93});
    candidates.push_back({makeRow("input", K::site, "https://typed.org/"), 1});
    auto ids = select(candidates, "zzz");
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids.back(), "input");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "command-b"), 0);

    // Refused for its key (a search row with the same title came first), still appended.
    auto kept = select({{makeRow("search-x", K::search, "x", " Weather "), 300},
                        {makeRow("input", K::search, "weather", "weather"), 70}},
                       "weather");
    // The destinations x and weather differ, so the shared key comes from the titles, with outer
    // spaces and letter case set aside.
    EXPECT_EQ(kept, (std::vector<std::string>{"search-x", "input"}));
}

TEST_F(Ranking, RowsPerSite) {
    // Since co.uk is a public suffix, the www, bare and shop hosts are all one site,
    // example.co.uk, and other.co.uk is a second. At two rows per site, the third row is dropped
    // and the fourth moves up.
    auto rows = [](const char* prefix) {
        return std::vector<ScoredSuggestion>{
            {makeRow(std::string(prefix) + "1", K::history, "https://www.example.co.uk/a"), 50},
            {makeRow(std::string(prefix) + "2", K::history, "https://example.co.uk/b"), 49},
            {makeRow(std::string(prefix) + "3", K::site, "https://shop.example.co.uk/"), 48},
            {makeRow(std::string(prefix) + "4", K::site, "https://other.co.uk/"), 47},
        };
    };
    EXPECT_EQ(select(rows("r"), "zzz"), (std::vector<std::string>{"r1", "r2", "r4"}));
    // With a typed host that begins the host (without "www."), a site takes three rows.
    EXPECT_EQ(select(rows("r"), "example.co.uk", std::string("example.co.uk")),
              (std::vector<std::string>{"r1", "r2", "r4"}));  // shop.* does not begin with it
    EXPECT_EQ(select(rows("r"), "exa", std::string("exa")), (std::vector<std::string>{"r1", "r2", "r4"}));
    auto same = rows("s");
    same[2].row.destination = "https://example.co.uk/c";
    EXPECT_EQ(select(same, "exa", std::string("exa")), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
}

TEST_F(Ranking, OneMemoAcrossKeystrokesSelectsAsAFreshSelectionWould) {
    // The site limit follows the typed host and the tier follows the text, both of which the
    // memo keeps from a keystroke before.
    const std::vector<ScoredSuggestion> rows{
        {makeRow("h1", K::history, "https://www.example.co.uk/a"), 50},
        {makeRow("h2", K::history, "https://example.co.uk/b"), 49},
        {makeRow("h3", K::history, "https://example.co.uk/c"), 48},
        {makeRow("h4", K::site, "https://other.co.uk/"), 47},
        {makeRow("h5", K::history, "https://other.co.uk/docs/intro"), 20},
    };
    struct Step {
        const char* text;
        std::optional<std::string> typedHost;
    };
    // The limit has to change both ways: exa lets in three example.co.uk rows, and the next zzz
    // goes back to two. For other.co.uk/docs, h5 fits the text in spite of its score of 20, and it
    // must lose that tier again at the last zzz.
    const Step steps[] = {
        {"zzz", std::nullopt},          {"exa", "exa"},
        {"zzz", std::nullopt},          {"other.co.uk/docs", std::nullopt},
        {"other.co.uk", "other.co.uk"}, {"exa", "exa"},
        {"zzz", std::nullopt},
    };
    // Lives outside the loop, so each step meets what the earlier ones left behind.
    RowSelectionMemo memo;
    for (const auto& step : steps) {
        std::vector<std::string> remembered;
        for (const auto& row : selectRows(rows, step.text, step.typedHost, domains, &memo))
            remembered.push_back(row.id);
        EXPECT_EQ(remembered, select(rows, step.text, step.typedHost)) << step.text;
    }
}

TEST_F(Ranking, DuplicatesByKey) {
    // Letter case, a default port and a missing "/" make one key; the better row stays.
    EXPECT_EQ(select({{makeRow("history-a", K::history, "HTTPS://Example.com:443"), 50},
                      {makeRow("history-b", K::history, "https://example.com/"), 60}},
                     "zzz"),
              (std::vector<std::string>{"history-b"}));
    // Saved splits are keyed by their own ids.
    auto split = [](const char* id) {
        // Destination and score are equal, so a key made from the address would leave one row
        // instead of two.
        auto row = makeRow(id, K::favorite, "https://a.org/");
        row.savedSplitID = Uuid::make();
        return ScoredSuggestion{row, 10};
    };
    EXPECT_EQ(select({split("favorite-1"), split("favorite-2")}, "zzz").size(), 2u);
}

TEST_F(Ranking, BuiltInPagesComeEarly) {
    std::vector<ScoredSuggestion> candidates;
    // The closed rows score 100 down to 95, so by score alone they would fill all six places.
    // page-history with 10 still comes second, while page-settings with -20 is left out.
    for (int i = 0; i < 6; ++i) {
        candidates.push_back(
            {makeRow("closed-" + std::to_string(i), K::closed, "https://t" + std::to_string(i) + ".org/"),
             100.0 - i});
    }
    candidates.push_back({makeRow("page-settings", K::page, "mirl://settings"), -20});
    candidates.push_back({makeRow("page-history", K::page, "mirl://history"), 10});
    auto ids = select(candidates, "");
    EXPECT_EQ(ids[1], "page-history");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "page-settings"), 0);
}

TEST_F(Ranking, ScoresThatAreNotNumbersAreLeftOut) {
    // Ordered comparisons with NaN are false, so it would seem to tie with both 5 and 6, which do
    // not tie with each other. That breaks the order a sort relies on.
    auto ids = select({{makeRow("history-a", K::history, "https://a.org/"), std::nan("")},
                       {makeRow("history-b", K::history, "https://b.org/"), 5},
                       {makeRow("history-c", K::history, "https://c.org/"), 6}},
                      "zzz");
    EXPECT_EQ(ids, (std::vector<std::string>{"history-c", "history-b"}));
}

TEST_F(Ranking, TextScores) {
    struct Case {
        const char* title;
        const char* address;
        const char* query;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"Anything", "https://x.org/", "", 0.0},
        {"Docs", "https://www.example.com/", "exa", 120.0},
        {"Docs", "https://example.com/", "https://ex", 120.0},
        {"Example Docs", "https://x.org/", "example", 100.0},
        {"Docs", "https://www.shop.example.com/", "example", 95.0},
        {"The Example", "https://x.org/", "example", 85.0},
        {"Docs", "https://x.org/example", "example", 75.0},
        {"Recipes for cooks", "https://x.org/", "cook recipe", 40.0},
        {"Docs", "https://x.org/", "zebra", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textScore(c.title, c.address, c.query, LocalPageSearch::Query(c.query)), c.expected)
            << c.query;
    }
    // Two terms both in the title score by the document, not 65.
    EXPECT_EQ(
        textScore("Rust book guide", "https://x.org/", "rust guide", LocalPageSearch::Query("rust guide")),
        40.0);
}

TEST(RowCollector, KeepsTheBestPerKeyAndRejectsEarly) {
    int made = 0;
    int transformed = 0;
    RowCollector collector(
        2,
        [&](const Suggestion& row) {
            ++transformed;
            return row;
        },
        [](const Suggestion& row) { return row.destination; });
    auto offer = [&](double score, const char* id, const char* key) {
        return collector.insert(score, [&] {
            ++made;
            return makeRow(id, K::history, key);
        });
    };
    offer(50, "b", "k1");
    offer(40, "a", "k2");
    EXPECT_TRUE(offer(40, "0", "k3"));  // "0" orders before "a"
    EXPECT_EQ(collector.rows()[1].row.id, "0");
    made = transformed = 0;
    // The full collector holds scores 50 and 40. Another 40 ties with the worst, so the row must
    // be built to compare ids, and z loses to 0 before the transform runs. A 39 cannot win with
    // any id, so its callback is not called and made stays at 1.
    EXPECT_FALSE(offer(40, "z", "k4"));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(transformed, 0);
    EXPECT_FALSE(offer(39, "y", "k5"));
    EXPECT_EQ(made, 1);

    // With an empty function as the transform, rows stay as they are. The three offers share key
    // and score, so the smallest id wins: a replaces b, and c does not replace a.
    RowCollector keyed(40, {}, [](const Suggestion& row) { return row.destination; });
    keyed.insert(10, [] { return makeRow("b", K::history, "same"); });
    keyed.insert(10, [] { return makeRow("a", K::history, "same"); });
    keyed.insert(10, [] { return makeRow("c", K::history, "same"); });
    ASSERT_EQ(keyed.rows().size(), 1u);
    EXPECT_EQ(keyed.rows()[0].row.id, "a");
}

TEST(RowCollector, EqualsAFullSortOfTheBestPerKey) {
    std::mt19937 random(42);
    for (int round = 0; round < 200; ++round) {
        RowCollector collector(40, {}, [](const Suggestion& row) { return row.destination; });
        // The plain model to compare with: the best row per key, sorted and cut to 40. The
        // collector may forget rows early because a key's best cannot get worse, so the 40th best
        // cannot either.
        std::map<std::string, ScoredSuggestion> best;
        auto better = [](const ScoredSuggestion& a, const ScoredSuggestion& b) {
            if (a.score != b.score) return a.score > b.score;
            return a.row.id < b.row.id;
        };
        // From 1 to 300 offers over 80 keys: short rounds leave the list below 40, while long ones
        // can push keys out and offer them again.
        int count = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < count; ++i) {
            std::string key = "k" + std::to_string(random() % 80);
            // The id contains the key, so rows with different keys cannot tie fully. The sorted
            // order is therefore unique, although std::sort is not stable.
            ScoredSuggestion candidate{makeRow("r" + std::to_string(random() % 5) + key, K::history, key),
                                       static_cast<double>(random() % 20)};
            collector.insert(candidate.score, [&] { return candidate.row; });
            auto found = best.find(key);
            if (found == best.end() || better(candidate, found->second))
                best.insert_or_assign(key, candidate);
        }
        std::vector<ScoredSuggestion> expected;
        for (auto& [key, value] : best) expected.push_back(value);
        std::sort(expected.begin(), expected.end(), better);
        if (expected.size() > 40) expected.resize(40);
        ASSERT_EQ(collector.rows(), expected) << "round " << round;
    }
}

}  // namespace
}  // namespace mirl
