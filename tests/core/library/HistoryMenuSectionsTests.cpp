#include <gtest/gtest.h>

#include <algorithm>

#include "core/library/HistoryMenuSections.h"
#include "HistoryFixtures.h"

using namespace mirl;
using namespace mirl::test;

namespace {

const HistoryCalendar menuCalendar{"America/New_York", "en_US"};
// 15:00 in New York on Thursday 11 December 2025; the day began at 05:00 UTC.
const Date menuNow = utc(2025, 12, 11, 20);

Visit visit(Date date, const std::string& address, std::optional<Uuid> session = std::nullopt) {
    Visit v = visitAt(date, address);
    v.sessionID = session;
    return v;
}

std::vector<std::string> titles(const std::vector<HistoryMenuSections::Group>& groups) {
    std::vector<std::string> out;
    for (const auto& group : groups) out.push_back(group.title);
    return out;
}

std::vector<std::string> addresses(const std::vector<Visit>& visits) {
    std::vector<std::string> out;
    for (const auto& v : visits) out.push_back(v.address);
    return out;
}

// Ten distinct recent addresses newer than everything else, so the rest is grouped.
std::vector<Visit> recentTen() {
    std::vector<Visit> out;
    for (int i = 0; i < 10; ++i) out.push_back(visit(menuNow.addingSeconds(-i), "https://recent" + std::to_string(i) + ".test/"));
    return out;
}

// The first visit of each address, at most `limit`: what a menu lists of a group.
std::vector<std::string> historyGroupPagesOf(const std::vector<Visit>& visits, std::size_t limit) {
    std::vector<std::string> pages;
    for (const auto& v : visits) {
        if (pages.size() == limit) break;
        if (std::find(pages.begin(), pages.end(), v.address) == pages.end()) pages.push_back(v.address);
    }
    return pages;
}

}  // namespace

TEST(HistoryMenuSections, AnEmptyHistoryGivesNothing) {
    HistoryMenuSections sections({}, Uuid::make(), menuNow, menuCalendar);
    EXPECT_TRUE(sections.recent.empty());
    EXPECT_TRUE(sections.sessions.empty());
    EXPECT_TRUE(sections.days.empty());
    EXPECT_TRUE(sections.weeks.empty());
}

TEST(HistoryMenuSections, TakesRecentPagesOutBeforeGrouping) {
    std::vector<Visit> history = {visit(menuNow.addingSeconds(-10), "https://a.test/"),
                                  visit(menuNow.addingSeconds(-20), "https://b.test/"),
                                  visit(menuNow.addingSeconds(-30), "https://a.test/"),
                                  visit(menuNow.addingSeconds(-40), "https://A.test/")};
    HistoryMenuSections sections(history, Uuid::make(), menuNow, menuCalendar);
    EXPECT_EQ(addresses(sections.recent), (std::vector<std::string>{"https://a.test/", "https://b.test/", "https://A.test/"}));
    // The older visit of a.test stays for its run.
    ASSERT_EQ(sections.sessions.size(), 1u);
    EXPECT_EQ(addresses(sections.sessions[0].visits), (std::vector<std::string>{"https://a.test/"}));
    EXPECT_EQ(sections.sessions[0].visits[0].id, history[2].id);
}

TEST(HistoryMenuSections, CutsTodaysRunsBySessionAndPause) {
    Uuid current = Uuid::make(), earlier = Uuid::make();
    auto history = recentTen();
    Date ten = utc(2025, 12, 11, 15);  // 10:00 in New York
    history.push_back(visit(ten, "https://x.test/1"));
    history.push_back(visit(ten.addingSeconds(-15 * 60), "https://x.test/2"));
    history.push_back(visit(ten.addingSeconds(-(45 * 60 + 1)), "https://x.test/3"));  // 30 min 1 s after 9:45
    // One second apart, with different sessions: two runs.
    history.push_back(visit(utc(2025, 12, 11, 14), "https://y.test/1", current));
    history.push_back(visit(utc(2025, 12, 11, 14).addingSeconds(-1), "https://y.test/2", earlier));
    // No session joins the newer visit before it within the pause, whatever that one's session.
    history.push_back(visit(utc(2025, 12, 11, 14).addingSeconds(-2), "https://y.test/3"));
    // Exactly at the start of today still counts as today.
    history.push_back(visit(utc(2025, 12, 11, 5), "https://z.test/", earlier));
    HistoryMenuSections sections(history, current, menuNow, menuCalendar);
    ASSERT_EQ(sections.sessions.size(), 5u);
    EXPECT_EQ(addresses(sections.sessions[0].visits), (std::vector<std::string>{"https://x.test/1", "https://x.test/2"}));
    EXPECT_EQ(sections.sessions[0].title, "10:00\u202fAM");
    EXPECT_EQ(addresses(sections.sessions[1].visits), (std::vector<std::string>{"https://x.test/3"}));
    EXPECT_EQ(sections.sessions[2].title, "earlier this session");
    EXPECT_EQ(addresses(sections.sessions[3].visits), (std::vector<std::string>{"https://y.test/2", "https://y.test/3"}));
    EXPECT_EQ(addresses(sections.sessions[4].visits), (std::vector<std::string>{"https://z.test/"}));
}

TEST(HistoryMenuSections, KeepsTheEightNewestRuns) {
    auto history = recentTen();
    for (int i = 0; i < 11; ++i)
        history.push_back(visit(utc(2025, 12, 11, 19).addingSeconds(-3600.0 * i), "https://run" + std::to_string(i) + ".test/"));
    HistoryMenuSections sections(history, Uuid::make(), menuNow, menuCalendar);
    ASSERT_EQ(sections.sessions.size(), 8u);
    EXPECT_EQ(addresses(sections.sessions[7].visits), (std::vector<std::string>{"https://run7.test/"}));
}

TEST(HistoryMenuSections, GroupsTheLastSevenDaysAndTheWeeksBefore) {
    auto history = recentTen();
    // Yesterday, two visits on Tuesday 9 December, and 4 December at the week boundary's start
    // (midnight of 4 December in New York is 05:00 UTC).
    history.push_back(visit(utc(2025, 12, 10, 18), "https://yesterday.test/"));
    history.push_back(visit(utc(2025, 12, 9, 18), "https://tuesday.test/1"));
    history.push_back(visit(utc(2025, 12, 9, 17), "https://tuesday.test/2"));
    history.push_back(visit(utc(2025, 12, 4, 5), "https://boundary.test/"));
    history.push_back(visit(utc(2025, 12, 4, 4, 59), "https://before.test/"));
    // One visit in each of 20 weeks before.
    for (int week = 1; week <= 20; ++week)
        history.push_back(visit(utc(2025, 12, 3, 12).addingSeconds(-7.0 * 86400 * (week - 1)), "https://w" + std::to_string(week) + ".test/"));
    HistoryMenuSections sections(history, Uuid::make(), menuNow, menuCalendar);
    EXPECT_EQ(titles(sections.days), (std::vector<std::string>{"yesterday", "Tuesday, Dec 9", "Thursday, Dec 4"}));
    EXPECT_EQ(sections.days[1].visits.size(), 2u);
    ASSERT_EQ(sections.weeks.size(), 12u);
    // Weeks start on Sunday here; 3 December 2025 is a Wednesday, in the week of 30 November,
    // with the visit of 3 December at 23:59 local just before the boundary.
    EXPECT_EQ(sections.weeks[0].title, "week of Nov 30");
    EXPECT_EQ(addresses(sections.weeks[0].visits), (std::vector<std::string>{"https://before.test/", "https://w1.test/"}));
    EXPECT_EQ(sections.weeks[11].title, "week of Sep 14");
}

TEST(HistoryMenuSections, CountsVisitsAfterNowAsToday) {
    auto history = recentTen();
    history.push_back(visit(menuNow.addingSeconds(3600), "https://future.test/"));
    history.push_back(visit(menuNow.addingSeconds(3599), "https://future.test/2"));
    HistoryMenuSections sections(history, Uuid::make(), menuNow, menuCalendar);
    // The two newest are recent; of the ten others the oldest two are left for today's runs.
    ASSERT_EQ(sections.sessions.size(), 1u);
    EXPECT_EQ(sections.sessions[0].visits.size(), 2u);
}

// Grouping asks the calendar once per day and week; the groups are still those of each
// visit's own day and week, across a change of daylight saving time (2 November 2025 in New
// York) and a visit at the very first instant of a day and of a week.
TEST(HistoryMenuSections, LongHistoryGroupsByEachVisitsOwnDayAndWeek) {
    auto history = recentTen();
    // One visit every 47 minutes for fifteen weeks back from yesterday evening: more weeks than
    // the menu lists.
    Date from = utc(2025, 12, 11, 4);
    for (int n = 0; n < 105 * 24 * 60 / 47; ++n)
        history.push_back(
            visit(from.addingSeconds(-47.0 * 60 * n), "https://long.test/" + std::to_string(n)));
    history.push_back(visit(utc(2025, 12, 8, 5), "https://midnight.test/"));  // Monday 8 December, 00:00
    history.push_back(visit(utc(2025, 11, 30, 5), "https://sunday.test/"));   // the week of 30 November
    std::stable_sort(history.begin(), history.end(),
                     [](const Visit& a, const Visit& b) { return a.date > b.date; });
    HistoryMenuSections sections(history, Uuid::make(), menuNow, menuCalendar);

    CalendarDays days(menuCalendar);
    for (const auto& group : sections.days) {
        auto day = days.dayInterval(group.visits.front().date);
        ASSERT_TRUE(day);
        for (const auto& v : group.visits)
            EXPECT_TRUE(day->contains(v.date)) << group.title << " " << v.address;
    }
    ASSERT_EQ(sections.days.size(), 7u);
    EXPECT_EQ(sections.days[0].title, "yesterday");
    ASSERT_EQ(sections.weeks.size(), HistoryMenuSections::weekLimit);
    std::size_t grouped = 0;
    for (const auto& group : sections.weeks) {
        auto week = days.weekInterval(group.visits.front().date);
        ASSERT_TRUE(week);
        EXPECT_EQ(group.title, "week of " + days.monthDay(week->start));
        for (const auto& v : group.visits)
            EXPECT_TRUE(week->contains(v.date)) << group.title << " " << v.address;
        grouped += group.visits.size();
    }
    // Every visit before the seven days is in one of the twelve weeks until the twelfth ends.
    auto oldest = days.weekInterval(sections.weeks.back().visits.back().date);
    std::size_t expected = 0;
    Date weekBoundary = *days.addingDays(days.startOfDay(menuNow), -7);
    for (const auto& v : history)
        if (v.date < weekBoundary && v.date >= oldest->start) ++expected;
    EXPECT_EQ(grouped, expected);
}

// A menu lists a group's first pages only: sections made for it keep each group's visits up to
// the first visit of its last listed address, and end every group where the whole grouping ends
// it.
TEST(HistoryMenuSections, GroupsCutToTheirListedPagesKeepTheSameGroupsAndFirstVisits) {
    auto history = recentTen();
    const Uuid current = Uuid::make();
    // Today: one run of this session (an address every third visit repeats) and one of no
    // session with a pause before it; then a visit every 20 minutes for five weeks.
    for (int n = 0; n < 40; ++n)
        history.push_back(visit(menuNow.addingSeconds(-600 - 60.0 * n),
                                "https://run.test/" + std::to_string(n % 3 == 0 ? 0 : n), current));
    for (int n = 0; n < 10; ++n)
        history.push_back(visit(menuNow.addingSeconds(-3 * 3600 - 60.0 * n), "https://pause.test/" + std::to_string(n)));
    Date from = utc(2025, 12, 11, 4);
    for (int n = 0; n < 35 * 24 * 3; ++n)
        history.push_back(visit(from.addingSeconds(-20.0 * 60 * n), "https://page.test/" + std::to_string(n % 50)));

    const HistoryMenuSections whole(history, current, menuNow, menuCalendar);
    for (std::size_t pages : {1u, 5u, 30u}) {
        HistoryMenuSections cut(history, current, menuNow, menuCalendar, pages);
        EXPECT_EQ(addresses(cut.recent), addresses(whole.recent));
        for (auto part : {&HistoryMenuSections::sessions, &HistoryMenuSections::days, &HistoryMenuSections::weeks}) {
            const auto& wholeGroups = whole.*part;
            const auto& cutGroups = cut.*part;
            ASSERT_EQ(titles(cutGroups), titles(wholeGroups)) << pages;
            for (std::size_t g = 0; g < wholeGroups.size(); ++g) {
                std::vector<std::string> expected, distinct;
                for (const auto& v : wholeGroups[g].visits) {
                    if (distinct.size() == pages) break;
                    if (std::find(distinct.begin(), distinct.end(), v.address) == distinct.end())
                        distinct.push_back(v.address);
                    expected.push_back(v.address);
                }
                EXPECT_EQ(addresses(cutGroups[g].visits), expected) << wholeGroups[g].title << " " << pages;
                EXPECT_EQ(historyGroupPagesOf(cutGroups[g].visits, pages), historyGroupPagesOf(wholeGroups[g].visits, pages));
            }
        }
    }
    // A week of 504 visits keeps its first five pages' visits.
    HistoryMenuSections cut(history, current, menuNow, menuCalendar, 5);
    ASSERT_FALSE(cut.weeks.empty());
    EXPECT_EQ(cut.weeks.front().visits.size(), 5u);
}
