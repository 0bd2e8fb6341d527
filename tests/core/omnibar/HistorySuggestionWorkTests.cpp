#include <gtest/gtest.h>

#include <cmath>

#include "core/omnibar/AddressRules.h"
#include "core/omnibar/HistorySuggestionWork.h"
#include "core/omnibar/PreparedRecords.h"

namespace mirl {
namespace {

using LocalPageSearch::Query;

Visit visit(const std::string& title, const std::string& address, Date date = Date{0}) {
    Visit v;
    v.title = title;
    v.address = address;
    v.date = date;
    return v;
}

TEST(PreparedHistoryVisit, Fields) {
    PreparedHistoryVisit row(visit("Ünïcode Títle", "https://WWW.Example.com:8080/Path?q=1"));
    EXPECT_EQ(row.page->title(), "ünïcode títle");
    EXPECT_EQ(row.page->host(), "www.example.com");  // "www." goes before lower-casing only
    EXPECT_EQ(row.page->catalogHost, std::nullopt);  // a port
    EXPECT_EQ(PreparedHistoryVisit(visit("", "http://www.News.org/")).page->catalogHost, "news.org");
    EXPECT_EQ(PreparedHistoryVisit(visit("", "https://u:p@news.org/")).page->catalogHost, std::nullopt);
    EXPECT_EQ(PreparedHistoryVisit(visit("", "ftp://news.org/")).page->catalogHost, std::nullopt);
    EXPECT_TRUE(PreparedHistoryVisit(visit("", "https://www.google.com/search?q=rust")).page->savedSearch);
    EXPECT_FALSE(PreparedHistoryVisit(visit("", "https://www.google.com/")).page->savedSearch);
    // The label is the address bar's display address without query, for every kind of address.
    for (const char* address :
         {"https://example.com/a?b#c", "http://www.Example.com:8080/", "https://example.com/",
          "mirl://history", "ftp://x.org/a?b", "not an address"}) {
        EXPECT_EQ(PreparedHistoryVisit(visit("", address)).page->label,
                  displayAddressWithoutQuery(Url::parse(address)))
            << address;
    }
}

TEST(PreparedHistoryVisit, MatchLadder) {
    struct Case {
        const char* query;
        const char* title;
        const char* address;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"", "x", "https://x.org/", 0.0},
        {"exam", "exam notes", "https://www.example.com/", 120.0},  // host prefix wins over title
        {"https://ex", "t", "https://example.com/", 120.0},
        {"rust", "Rust book", "https://x.org/", 100.0},
        {"ample", "t", "https://www.example.com/", 95.0},
        {"book", "Rust book", "https://x.org/", 85.0},
        {"path", "t", "https://x.org/path", 75.0},
        {"www", "t", "https://www.example.com/", 75.0},           // host has no "www.", the address decides
        {"café", "Cafe\u0301 Central", "https://x.org/", 100.0},  // NFC on both sides
        {"rust org", "Rust book", "https://x.org/", 65.0},
        {"recipe org", "Cookbook", "https://x.org/", 24.0},  // a variant occurs: term scoring
        {"zebra org", "Rust book", "https://x.org/", std::nullopt},
        {"?!", "Rust book", "https://x.org/", std::nullopt},  // no term groups
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreparedHistoryVisit(visit(c.title, c.address)).match(Query(c.query)), c.expected)
            << c.query;
    }
}

TEST(HistorySuggestionWork, PreparationCountsAndReuses) {
    std::vector<Visit> visits = {
        visit("A", "https://a.org/"),      visit("A", "https://a.org/"),   visit("B", "https://www.b.org/"),
        visit("C", "https://b.org:8080/"), visit("D", "https://u@d.org/"),
    };
    CancellationToken token;
    auto first = HistorySuggestionWork::prepare(visits, nullptr, token);
    ASSERT_EQ(first.rows.size(), 5u);
    EXPECT_EQ(first.rowsPrepared, 4);  // the repeated page is prepared once
    EXPECT_EQ(first.rows[1].page, first.rows[0].page);
    EXPECT_EQ(first.rows[1].visit.id, visits[1].id);
    EXPECT_EQ(first.addressVisits.at("https://a.org/"), 2);
    EXPECT_EQ(first.hostVisits.at("a.org"), 2);
    EXPECT_EQ(first.hostVisits.at("b.org"), 1);  // the port and the user add nothing
    EXPECT_FALSE(first.hostVisits.contains("d.org"));
    EXPECT_EQ(first.byID.size(), 5u);

    // A new visit at the end: every earlier row is reused; a changed title is prepared again.
    visits.push_back(visit("E", "https://e.org/"));
    visits[2].title = "B renamed";
    visits[3].date = Date{99};
    auto second = HistorySuggestionWork::prepare(visits, &first, token);
    EXPECT_EQ(second.rowsPrepared, 2);
    EXPECT_EQ(second.rows[3].page, first.rows[3].page);
    EXPECT_EQ(second.rows[3].visit.date, Date{99});

    CancellationToken cancelled;
    cancelled.cancel();
    auto none = HistorySuggestionWork::prepare(visits, nullptr, cancelled);
    EXPECT_TRUE(none.rows.empty());
}

TEST(HistorySuggestionWork, MatchScores) {
    Date now{1'000'000};
    auto rows = [&](std::vector<Visit> visits) {
        CancellationToken token;
        return HistorySuggestionWork::prepare(visits, nullptr, token);
    };
    CancellationToken token;
    struct Case {
        Visit visit;
        bool emptyText;
        const char* query;
        double expected;
    };
    const Case cases[] = {
        // match 0 + base 35 + frequency 5 (one visit) + recency 12 (now)
        {visit("x", "https://x.org/", now), true, "", 52},
        // match 120 + 20 + 5 + 10.5 (36 hours)
        {visit("x", "https://x.org/", now.addingSeconds(-36 * 3600)), false, "x.org", 155.5},
        // exactly 12 days: no recency
        {visit("x", "https://x.org/", now.addingSeconds(-12 * 86400)), false, "x.org", 145},
        // two days ahead: 14
        {visit("x", "https://x.org/", now.addingSeconds(2 * 86400)), false, "x.org", 159},
        // a results page: less 15
        {visit("x", "https://www.google.com/search?q=x", now.addingSeconds(-30 * 86400)), false, "google",
         120 + 20 + 5 - 15},
    };
    for (const auto& c : cases) {
        auto prepared = rows({c.visit});
        auto matches = HistorySuggestionWork::match(prepared.rows, prepared.addressVisits, Query(c.query),
                                                    c.emptyText, now, 128, token);
        ASSERT_EQ(matches.size(), 1u) << c.visit.address;
        EXPECT_NEAR(matches[0].score, c.expected, 1e-9) << c.visit.address;
    }
    // Fifteen visits of one address earn the full frequency bonus of 20.
    EXPECT_DOUBLE_EQ(HistorySuggestionWork::frequencyBonus(15), 20);
    EXPECT_DOUBLE_EQ(HistorySuggestionWork::frequencyBonus(3), 10);
    EXPECT_DOUBLE_EQ(HistorySuggestionWork::frequencyBonus(7), 15);
}

TEST(HistorySuggestionWork, KeepsTheBestUpToTheLimit) {
    Date now{1'000'000};
    std::vector<Visit> visits;
    for (int i = 0; i < 300; ++i) {
        // Scores repeat every 50 visits, so the cut falls between equal scores.
        visits.push_back(
            visit("page", "https://x.org/" + std::to_string(i), now.addingSeconds(-(i % 50) * 3600.0)));
    }
    CancellationToken token;
    auto prepared = HistorySuggestionWork::prepare(visits, nullptr, token);
    auto matches = HistorySuggestionWork::match(prepared.rows, prepared.addressVisits, Query("page"), false,
                                                now, 128, token);
    ASSERT_EQ(matches.size(), 128u);

    std::vector<std::pair<double, std::string>> all;
    for (const auto& row : prepared.rows) {
        all.push_back(
            {*row.match(Query("page")) + 20 + 5 + HistorySuggestionWork::recencyBonus(row.visit.date, now),
             row.visit.id.toString()});
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (std::size_t i = 0; i < matches.size(); ++i) {
        EXPECT_EQ(matches[i].visit.id.toString(), all[i].second) << i;
        EXPECT_DOUBLE_EQ(matches[i].score, all[i].first);
    }
    EXPECT_TRUE(HistorySuggestionWork::match(prepared.rows, prepared.addressVisits, Query("page"), false, now,
                                             0, token)
                    .empty());
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(HistorySuggestionWork::match(prepared.rows, prepared.addressVisits, Query("page"), false, now,
                                             128, cancelled)
                    .empty());
}

}  // namespace
}  // namespace mirl
