#include <gtest/gtest.h>

#include "core/omnibar/PaletteMatching.h"
#include "core/omnibar/PreparedRecords.h"

namespace mirl {
namespace {

using LocalPageSearch::Query;

constexpr double day = 86400;
const Date now{800000000};

Visit paletteVisit(const std::string& address, Date date, const std::string& id = "") {
    Visit v;
    if (!id.empty()) v.id = *Uuid::fromString(id);
    v.title = "bread recipe";
    v.address = address;
    v.date = date;
    return v;
}

std::vector<PreparedHistoryVisit> prepared(const std::vector<Visit>& visits) {
    std::vector<PreparedHistoryVisit> rows;
    for (const auto& v : visits) rows.emplace_back(v);
    return rows;
}

std::vector<std::string> addresses(const std::vector<HistorySuggestionMatch>& matches) {
    std::vector<std::string> out;
    for (const auto& m : matches) out.push_back(m.visit.address);
    return out;
}

Favorite favorite(const std::string& title, const std::string& address) {
    Favorite f;
    f.title = title;
    f.address = address;
    return f;
}

TEST(PaletteMatching, CommandRowsScoreByWhereTheWordsAre) {
    Suggestion row;
    row.title = "duplicate tab";
    row.detail = "Café Menu";
    struct Case {
        const char* query;
        std::optional<double> score;
    };
    const Case cases[] = {
        {"duplicate", 100.0},         {"DUPLICATE", 100.0},   {"  dup  ", 100.0},  {"duplicate tab", 100.0},
        {"menu", 50.0},               {"cafe", 50.0},         {"tab duplicate", 50.0},
        {"duplicate  tab", 50.0},  // the whole query, spaces included, must begin the title
        {"copy", std::nullopt},       {"tab copy", std::nullopt},
        {"", 0.0},                    {" \n\t ", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(wonderbarItemMatches(row, c.query), c.score) << '"' << c.query << '"';
}

TEST(PaletteMatching, HistoryKeepsTheSixBestOneAddressEach) {
    // Seven addresses one point apart by recency: the lowest goes, the rest come best first.
    std::vector<Visit> visits;
    for (int i = 0; i < 7; ++i)
        visits.push_back(paletteVisit("https://site" + std::to_string(i) + ".example/", now.addingSeconds(-(6 - i) * day)));
    std::reverse(visits.begin() + 2, visits.end());
    auto matches = wonderbarHistoryMatches(prepared(visits), {}, Query("bread"), now, CancellationToken{});
    ASSERT_EQ(matches.size(), 6u);
    std::vector<std::string> expected;
    for (int i = 6; i >= 1; --i) expected.push_back("https://site" + std::to_string(i) + ".example/");
    EXPECT_EQ(addresses(matches), expected);
    for (std::size_t i = 1; i < matches.size(); ++i) EXPECT_NEAR(matches[i - 1].score - matches[i].score, 1, 1e-9);
}

TEST(PaletteMatching, OneVisitPerAddressTheBetterOrTheLowerID) {
    const std::string address = "https://bakery.example/";
    const std::string low = "00000000-0000-4000-8000-000000000001", high = "F0000000-0000-4000-8000-000000000001";
    struct Case {
        const char* name;
        std::vector<Visit> visits;
        std::string winner;
    };
    const Case cases[] = {
        {"the newer (better) visit wins, first", {paletteVisit(address, now, high), paletteVisit(address, now.addingSeconds(-day), low)}, high},
        {"the newer (better) visit wins, second", {paletteVisit(address, now.addingSeconds(-day), low), paletteVisit(address, now, high)}, high},
        {"equal scores: the lower id, met first", {paletteVisit(address, now, low), paletteVisit(address, now, high)}, low},
        {"equal scores: the lower id, met second", {paletteVisit(address, now, high), paletteVisit(address, now, low)}, low},
    };
    for (const auto& c : cases) {
        auto matches = wonderbarHistoryMatches(prepared(c.visits), {}, Query("bread"), now, CancellationToken{});
        ASSERT_EQ(matches.size(), 1u) << c.name;
        EXPECT_EQ(matches[0].visit.id.toString(), c.winner) << c.name;
    }
}

TEST(PaletteMatching, HistoryScoresAddTheirBonuses) {
    const auto scoreOf = [](const Visit& v, std::string_view text,
                            std::pair<std::string, std::int64_t> counted = {}) {
        AddressVisitCounts counts;
        for (std::int64_t i = 0; i < counted.second; ++i) counts.add(counted.first);
        auto matches = wonderbarHistoryMatches(prepared({v}), counts, Query(text), now, CancellationToken{});
        return matches.empty() ? -1.0 : matches[0].score;
    };
    const Visit today = paletteVisit("https://bakery.example/", now);
    const double plain = scoreOf(today, "bread");
    ASSERT_GT(plain, 0);
    EXPECT_NEAR(scoreOf(today, "bread", {today.address, 1}), plain, 1e-9) << "an address not counted counts once";
    EXPECT_NEAR(scoreOf(today, "bread", {today.address, 3}) - plain, 10 - 5, 1e-9) << "5 x log2(4)";
    EXPECT_NEAR(scoreOf(today, "bread", {today.address, 100000}) - plain, 20 - 5, 1e-9) << "capped at 20";
    EXPECT_NEAR(scoreOf(paletteVisit(today.address, now.addingSeconds(-3 * day)), "bread") - plain, -3, 1e-9);
    EXPECT_NEAR(scoreOf(paletteVisit(today.address, now.addingSeconds(-30 * day)), "bread") - plain, -12, 1e-9)
        << "old visits get no recency bonus";
    EXPECT_NEAR(scoreOf(paletteVisit(today.address, now.addingSeconds(day / 2)), "bread") - plain, 0.5, 1e-9)
        << "a visit dated ahead adds more than 12";
}

TEST(PaletteMatching, ABlankScopedQueryGetsTheLargerBonus) {
    const Visit today = paletteVisit("https://bakery.example/", now);
    auto matches = wonderbarHistoryMatches(prepared({today}), {}, Query(""), now, CancellationToken{});
    ASSERT_EQ(matches.size(), 1u);
    // No match score for an empty text: 35, once visited (5), today (12).
    EXPECT_NEAR(matches[0].score, 35 + 5 + 12, 1e-9);
}

TEST(PaletteMatching, BookmarksKeepListOrderOnEqualScoresAndFindASplitsSecondPage) {
    std::vector<Favorite> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(favorite("bread " + std::to_string(i), "https://b.example/"));
    EXPECT_EQ(wonderbarFavoriteMatches(seven, Query("bread"), CancellationToken{}),
              (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));

    Favorite pair = favorite("morning", "https://news.example/");
    pair.split = SavedBookmarkSplit{"https://weather.example/", 0.5};
    std::vector<Favorite> list{favorite("evening", "https://tv.example/"), pair};
    EXPECT_EQ(wonderbarFavoriteMatches(list, Query("weather"), CancellationToken{}), std::vector<std::size_t>{1});
    EXPECT_TRUE(wonderbarFavoriteMatches(list, Query("radio"), CancellationToken{}).empty());
}

TEST(PaletteMatching, ACancelledSearchFindsNothing) {
    CancellationToken cancelled;
    cancelled.cancel();
    std::vector<Visit> visits;
    for (int i = 0; i < 300; ++i) visits.push_back(paletteVisit("https://s" + std::to_string(i) + ".example/", now));
    EXPECT_TRUE(wonderbarHistoryMatches(prepared(visits), {}, Query("bread"), now, cancelled).empty());
    std::vector<Favorite> favorites(200, favorite("bread", "https://b.example/"));
    EXPECT_TRUE(wonderbarFavoriteMatches(favorites, Query("bread"), cancelled).empty());
    EXPECT_FALSE(wonderbarFavoriteMatches(favorites, Query("bread"), CancellationToken{}).empty());
}

}  // namespace
}  // namespace mirl
