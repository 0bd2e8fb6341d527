/*
 * Pins how a list of visits becomes a browsable history: local days are cut and titled, visits
 * sorted newest first, and each day split into sessions whose repeated addresses fold into one
 * summary. The lower layers are tested directly through CalendarDays and the planning functions,
 * the upper ones through prepareHistory, its packed twin and the background worker. Most expected
 * values are UTC instants worked out by hand around the 2024 changes to summer time, where a day
 * is not 24 hours long. Results refer to visits by row index, so the tests lean on newest-first
 * order and on parallel lists staying in step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "HistoryFixtures.h"
#include "core/library/HistoryCalendar.h"
#include "core/library/HistoryPreparation.h"
#include "core/library/HistorySections.h"
#include "support/ManualBackgroundQueue.h"

using namespace mirl;
using namespace mirl::test;

namespace {

// The two zones change to summer time on different dates, 10 March and 31 March 2024, and their
// locales differ in first weekday, language and clock style.
const HistoryCalendar newYork{"America/New_York", "en_US"};
const HistoryCalendar berlin{"Europe/Berlin", "de_DE"};

// The token is never cancelled, so an empty optional from here is a failure and callers assert on
// it before reading the result.
std::optional<HistoryPrepared> prepare(std::vector<Visit> visits, const HistoryCalendar& calendar, Date now) {
    CancellationToken running;
    return prepareHistory(std::move(visits), calendar, now, running);
}

// Gives one title per group, in list order. The days list runs parallel to the visits, so the
// group's first row finds its day, and at() throws if that day was given no title.
std::vector<std::string> titlesInOrder(const HistoryPrepared& prepared) {
    std::vector<std::string> titles;
    for (const auto& group : prepared.groups) titles.push_back(prepared.dayTitles.at(prepared.days[group.begin]));
    return titles;
}

}  // namespace

TEST(HistoryCalendar, CutsDaysAcrossAChangeToSummerTime) {
    CalendarDays days(newYork);
    // 10 March 2024 has 23 hours in New York: it starts at 05:00 UTC and ends at 04:00 UTC.
    auto day = days.dayInterval(utc(2024, 3, 10, 12));
    ASSERT_TRUE(day);
    EXPECT_EQ(day->start, utc(2024, 3, 10, 5));
    EXPECT_EQ(day->end, utc(2024, 3, 11, 4));
    // Midnight belongs to the day it starts.
    EXPECT_EQ(days.dayInterval(utc(2024, 3, 11, 4))->start, utc(2024, 3, 11, 4));
    // One second before midnight: 03:59:59 UTC is 23:59:59 in New York on 10 March, so the answer
    // is that day's start, still at the winter offset.
    EXPECT_EQ(days.startOfDay(utc(2024, 3, 11, 3, 59, 59)), utc(2024, 3, 10, 5));
    // Both moments are 10:00 in New York. The clocks moved at 07:00 UTC on 10 March, before either
    // of them, so the UTC hour stays 14.
    EXPECT_EQ(days.addingDays(utc(2024, 3, 11, 14), -1), utc(2024, 3, 10, 14));
    // Weeks start on Sunday in the United States and on Monday in Germany.
    EXPECT_EQ(days.weekInterval(utc(2024, 3, 13, 12))->start, utc(2024, 3, 10, 5));
    CalendarDays german(berlin);
    // 31 March 2024 is a Sunday, the last day of a German week. The week runs from Monday 25 March
    // 00:00 at UTC+1 to Monday 1 April 00:00 at UTC+2, which makes it an hour short of seven full
    // days.
    auto week = german.weekInterval(utc(2024, 3, 31, 12));
    ASSERT_TRUE(week);
    EXPECT_EQ(week->start, utc(2024, 3, 24, 23));
    EXPECT_EQ(week->end, utc(2024, 3, 31, 22));
}

TEST(HistoryCalendar, WritesDatesInTheLocale) {
    CalendarDays english(newYork);
    EXPECT_EQ(english.dayTitleBody(utc(2024, 3, 4, 12)), "monday, march 4");
    EXPECT_EQ(english.weekdayMonthDay(utc(2024, 12, 10, 12)), "Tuesday, Dec 10");
    EXPECT_EQ(english.monthDay(utc(2024, 12, 1, 12)), "Dec 1");
    CalendarDays german(berlin);
    EXPECT_EQ(german.dayTitleBody(utc(2024, 3, 4, 12)), "montag, 4. märz");
    EXPECT_EQ(german.shortTime(utc(2024, 3, 4, 8, 41)), "09:41");
    // Lowercasing has to reach letters beyond ASCII, or German titles such as "märz" could not be
    // compared in one case.
    EXPECT_EQ(german.lowercased("ÄRGER"), "ärger");
}

TEST(HistoryPreparation, CutsDaysAndTitlesThemInTheLocale) {
    struct Case {
        HistoryCalendar calendar;
        std::vector<Date> dates;  // newest first
        Date now;
        std::vector<std::size_t> groupSizes;
        std::vector<std::string> titles;
    };
    // Visits sit on both sides of each boundary. In New York 04:00 UTC on 11 March opens today,
    // the next four fall between 00:00 and 23:59 on the 23-hour 10 March, and 04:30 UTC on the
    // 10th is still 23:30 on the 9th. The words "today" and "yesterday" stay English in the German
    // locale too.
    const Case cases[] = {
        {newYork,
         {utc(2024, 3, 11, 4), utc(2024, 3, 11, 3, 59), utc(2024, 3, 10, 7, 1), utc(2024, 3, 10, 6, 59),
          utc(2024, 3, 10, 5), utc(2024, 3, 10, 4, 30), utc(2024, 3, 8, 12)},
         utc(2024, 3, 11, 14),
         {1, 4, 1, 1},
         {"today — monday, march 11", "yesterday — sunday, march 10", "saturday, march 9", "friday, march 8"}},
        {berlin,
         {utc(2024, 3, 31, 22), utc(2024, 3, 31, 21, 59), utc(2024, 3, 31, 1, 1), utc(2024, 3, 30, 23),
          utc(2024, 3, 30, 22, 59)},
         utc(2024, 4, 1, 9),
         {1, 3, 1},
         {"today — montag, 1. april", "yesterday — sonntag, 31. märz", "samstag, 30. märz"}},
    };
    for (const auto& c : cases) {
        std::vector<Visit> visits;
        // Inserting at the front reverses the dates, so the newest-first result checked below has
        // to come from the preparation's own sort.
        for (auto date : c.dates) visits.insert(visits.begin(), visitAt(date));  // oldest first
        auto prepared = prepare(visits, c.calendar, c.now);
        ASSERT_TRUE(prepared);
        std::vector<std::size_t> sizes;
        for (const auto& group : prepared->groups) sizes.push_back(group.end - group.begin);
        EXPECT_EQ(sizes, c.groupSizes) << c.calendar.zoneID;
        EXPECT_EQ(titlesInOrder(*prepared), c.titles) << c.calendar.zoneID;
        ASSERT_EQ(prepared->visits.size(), c.dates.size());
        for (std::size_t i = 0; i < c.dates.size(); ++i) EXPECT_EQ(prepared->visits[i].date, c.dates[i]);
        ASSERT_EQ(prepared->ordered.size(), c.dates.size());
        EXPECT_EQ(prepared->ordered.front(), prepared->visits.front().id);
        // Groups follow each other without gaps and cover every visit.
        std::size_t next = 0;
        // For the New York case the ranges are 0–1, 1–5, 5–6 and 6–7, with the end excluded, so
        // the last end equals the number of visits.
        for (const auto& group : prepared->groups) {
            EXPECT_EQ(group.begin, next);
            next = group.end;
        }
        EXPECT_EQ(next, c.dates.size());
        EXPECT_EQ(prepared->sections.size(), prepared->groups.size());
    }
}

TEST(HistoryPreparation, OrdersEqualDatesByIDText) {
    Date date = utc(2024, 5, 1, 12);
    // The third visit is a second newer and leads by date. The other three tie and follow by
    // ascending ID text, where digits come before letters: 1, A, C.
    std::vector<Visit> visits = {visitAt(date), visitAt(date), visitAt(date.addingSeconds(1)), visitAt(date)};
    visits[0].id = repeatedID('C');
    visits[1].id = repeatedID('1');
    visits[2].id = repeatedID('0');
    visits[3].id = repeatedID('A');
    auto prepared = prepare(visits, newYork, date);
    ASSERT_TRUE(prepared);
    std::vector<Uuid> expected = {repeatedID('0'), repeatedID('1'), repeatedID('A'), repeatedID('C')};
    EXPECT_EQ(prepared->ordered, expected);
}

// The worker unpacks a packed history straight into history order; it must prepare what the
// sort of the unpacked visits gives, equal dates and all.
TEST(HistoryPreparation, APackedHistoryPreparesAsItsSortedVisits) {
    std::mt19937 random(11);
    std::vector<Visit> visits;
    const Date start = utc(2024, 3, 1);
    for (int i = 0; i < 3000; ++i) {
        // Dates on a few hundred distinct seconds, so many are equal, over two weeks and a change
        // to summer time.
        Visit visit = visitAt(start.addingSeconds(static_cast<double>(random() % 400) * 3001),
                              "https://site" + std::to_string(random() % 40) + ".example/");
        visit.title = "page " + std::to_string(i);
        visits.push_back(visit);
    }
    // Both preparations get the same shuffled list, so ties cannot be settled by the order of
    // creation. The first call below copies the vector, which leaves it whole for packing.
    std::shuffle(visits.begin(), visits.end(), random);
    const Date now = utc(2024, 3, 14, 12);
    CancellationToken running;
    auto sorted = prepareHistory(visits, newYork, now, running);
    auto packed = preparePackedHistory(PackedVisits(visits), newYork, now, running);
    ASSERT_TRUE(sorted);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->visits, sorted->visits);
    EXPECT_EQ(packed->days, sorted->days);
    EXPECT_EQ(packed->dayTitles, sorted->dayTitles);
    EXPECT_EQ(packed->groups, sorted->groups);
    EXPECT_EQ(packed->ordered, sorted->ordered);
    EXPECT_EQ(packed->sections, sorted->sections);
    // Equality alone would also hold if both paths were wrong in the same way, so each
    // neighbouring pair is checked against the ordering rule itself.
    for (std::size_t i = 1; i < sorted->visits.size(); ++i)
        ASSERT_FALSE(precedesInHistory(sorted->visits[i], sorted->visits[i - 1])) << i;
}

// No visits still means a finished preparation: the optional holds a value with empty lists,
// unlike the empty optional of a cancelled one.
TEST(HistoryPreparation, AnEmptyHistoryGivesNothing) {
    auto prepared = prepare({}, newYork, utc(2024, 5, 1));
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->visits.empty());
    EXPECT_TRUE(prepared->groups.empty());
    EXPECT_TRUE(prepared->dayTitles.empty());
    EXPECT_TRUE(prepared->ordered.empty());
}

TEST(HistoryPreparation, ACancelledPreparationGivesNoResult) {
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(prepareHistory({visitAt(utc(2024, 5, 1))}, newYork, utc(2024, 5, 1), cancelled));

    // The manual queue holds the work until runAll, so the cancel lands after the request is made
    // and before the work starts.
    ManualBackgroundQueue background;
    HistoryPreparationWorker worker(background);
    auto token = std::make_shared<CancellationToken>();
    int calls = 0;
    bool gotResult = true;
    auto visits = std::make_shared<const PackedVisits>(std::vector<Visit>{visitAt(utc(2024, 5, 1))});
    // The callback must run exactly once even when cancelled, carrying an empty optional. It
    // captures locals by reference, which is fine because runAll finishes before they go out of
    // scope.
    worker.prepare(visits, newYork, utc(2024, 5, 1), token, [&](std::optional<HistoryPrepared> r) {
        ++calls;
        gotResult = r.has_value();
    });
    token->cancel();
    background.runAll();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(gotResult);
}

TEST(HistorySections, StartsASessionAfterAPauseOfHalfAnHour) {
    struct Case {
        double pause;
        std::size_t sessions;
    };
    // The limit is inclusive: 1799 seconds keep one session, exactly 1800 start a second. A pause
    // of 0 covers two visits with equal dates.
    for (const auto& c : {Case{1799, 1}, Case{1800, 2}, Case{1800.5, 2}, Case{0, 1}}) {
        Date newest = utc(2024, 5, 1, 15);
        std::vector<Visit> visits = {visitAt(newest, "https://a.example/"),
                                     visitAt(newest.addingSeconds(-c.pause), "https://b.example/")};
        // A run holds pointers to the visits and, in parallel, the start of each visit's day, so
        // the vector must outlive it and not reallocate. Midnight in New York is 04:00 UTC in May.
        HistoryRun run{{&visits[0], &visits[1]}, {utc(2024, 5, 1, 4), utc(2024, 5, 1, 4)}};
        CalendarDays days(newYork);
        auto sessions = planHistorySessions(run, 0, 2, days);
        EXPECT_EQ(sessions.size(), c.sessions) << c.pause;
    }
}

TEST(HistorySections, GroupsAnAddressOncePerSession) {
    Date t = utc(2024, 5, 1, 15);
    std::vector<Visit> visits = {
        visitAt(t, "https://a.example/"),          visitAt(t.addingSeconds(-60), "https://b.example/"),
        visitAt(t.addingSeconds(-120), "https://a.example/"), visitAt(t.addingSeconds(-180), "https://A.example/"),
        visitAt(t.addingSeconds(-240), "https://a.example"),  visitAt(t.addingSeconds(-300), "https://a.example/"),
        // Another session: the same address again.
        visitAt(t.addingSeconds(-4000), "https://a.example/")};
    HistoryRun run;
    // The loop variable must be a reference, since the address of a per-iteration copy would
    // dangle.
    for (const auto& visit : visits) {
        run.visits.push_back(&visit);
        run.days.push_back(utc(2024, 5, 1, 4));
    }
    CalendarDays days(newYork);
    auto sections = planHistorySections(run, {{utc(2024, 5, 1, 4), "a day"}}, days);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "a day");
    ASSERT_EQ(sections[0].sessions.size(), 2u);
    const auto& first = sections[0].sessions[0];
    // Rows run newest first, so a session takes its ID and end from its first row and its start
    // from its last, here row 5.
    EXPECT_EQ(first.id, visits[0].id);
    EXPECT_EQ(first.start, visits[5].date);
    EXPECT_EQ(first.end, visits[0].date);
    ASSERT_EQ(first.summaries.size(), 4u);
    // Rows 2 and 5 repeat the address of row 0. Addresses are compared as written: a capital
    // letter (row 3) or a missing final slash (row 4) makes a separate summary.
    EXPECT_EQ(first.summaries[0], (HistorySummaryPlan{0, {2, 5}}));
    EXPECT_EQ(first.summaries[1], (HistorySummaryPlan{1, {}}));
    EXPECT_EQ(first.summaries[2], (HistorySummaryPlan{3, {}}));
    EXPECT_EQ(first.summaries[3], (HistorySummaryPlan{4, {}}));
    const auto& second = sections[0].sessions[1];
    EXPECT_EQ(second.start, second.end);
    // Row numbers count from the start of the run, not of the session, hence 6 and not 0.
    EXPECT_EQ(second.summaries, (std::vector<HistorySummaryPlan>{{6, {}}}));
}

TEST(HistorySections, GroupsLongSessionsTheSameWay) {
    // A session long enough to group through a table gives what the plain loop gives.
    Date t = utc(2024, 5, 1, 15);
    std::vector<Visit> visits;
    for (int i = 0; i < 60; ++i)
        visits.push_back(visitAt(t.addingSeconds(-10.0 * i), "https://s" + std::to_string(i % 7) + ".example/"));
    HistoryRun run;
    for (const auto& visit : visits) {
        run.visits.push_back(&visit);
        run.days.push_back(utc(2024, 5, 1, 4));
    }
    CalendarDays days(newYork);
    // The 60 visits span 590 seconds with pauses of 10, so they form a single session.
    auto sessions = planHistorySessions(run, 0, visits.size(), days);
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].summaries.size(), 7u);
    // Summaries stand in order of first appearance, so summary 3 leads with row 3 and may only
    // repeat rows such as 10, 17 and 59.
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(sessions[0].summaries[k].row, k);
        for (auto repeat : sessions[0].summaries[k].repeats) EXPECT_EQ(repeat % 7, k);
    }
}

// Session times are made once per minute of the day: they must read as each moment's own
// short time, also where the zone's offset changes or once had seconds in it.
TEST(HistoryCalendar, ShortTimesKeptByMinuteReadAsEachMomentsOwn) {
    // Lord Howe shifts by half an hour in summer and Kolkata sits on a half-hour offset, so
    // whole-hour assumptions fail here.
    const HistoryCalendar calendars[] = {newYork,
                                         berlin,
                                         {"Asia/Kolkata", "hi_IN"},
                                         {"Australia/Lord_Howe", "en_AU"},
                                         {"Europe/Amsterdam", "nl_NL"},
                                         {"UTC", "ja_JP"},
                                         {"America/New_York", "ar_EG"}};
    std::mt19937_64 random(5);
    for (const auto& calendar : calendars) {
        CalendarDays kept(calendar);
        // A separate object formats every moment directly, so nothing that the first one keeps can
        // leak into the expected text.
        CalendarDays fresh(calendar);
        for (int i = 0; i < 1500; ++i) {
            // From 1850, when the zones kept local mean time (offsets with seconds), to 2100.
            const double seconds =
                -4733510400.0 + static_cast<double>(random() % 7889000000ULL) + (random() % 1000) / 1000.0;
            // Moments before 1970 are negative and must round down to their minute: -0.5 is 23:59
            // UTC, not 00:00.
            const Date date = Date::fromUnixSeconds(seconds);
            ASSERT_EQ(kept.lowercasedShortTime(date), fresh.lowercased(fresh.shortTime(date)))
                << calendar.zoneID << " " << calendar.localeName << " " << seconds;
        }
        // Around a change to summer time, minute by minute.
        const Date change = utc(2024, 3, 10, 6);
        // Runs from 04:30:30 to 07:29:30 UTC. In New York the step from minute 59 to 60 goes from
        // 1:59 to 3:00, and the extra 30 seconds keep each moment inside its minute.
        for (int minute = -90; minute < 90; ++minute) {
            const Date date = change.addingSeconds(minute * 60.0 + 30);
            ASSERT_EQ(kept.lowercasedShortTime(date), fresh.lowercased(fresh.shortTime(date)))
                << calendar.zoneID;
        }
    }
}

TEST(HistorySections, WritesTheSessionTimes) {
    CalendarDays days(berlin);
    Date start = utc(2024, 5, 1, 7, 41);
    // After 59.9 seconds the clock still reads 09:41, so one time is written. At 60 seconds the
    // end reads 09:42 and a range appears.
    EXPECT_EQ(historySessionText(days, start, start.addingSeconds(59.9)), "09:41");
    EXPECT_EQ(historySessionText(days, start, start.addingSeconds(60)), "09:41 – 09:42");
    CalendarDays english(newYork);
    std::string text = historySessionText(english, utc(2024, 5, 1, 13, 41), utc(2024, 5, 1, 14, 5));
    // The space before "am" is a narrow no-break space, so an ordinary space in the expected text
    // would not match.
    EXPECT_EQ(text, "9:41\u202fam – 10:05\u202fam");
}
