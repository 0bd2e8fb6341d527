/*
 * Holds the sync pane's display rules to tables of inputs and expected results: which rows show
 * and respond, how a tab from another computer is worded, and how an age reads. Each test calls
 * one function per table row and carries nothing over between rows. The time is passed in as an
 * argument, so no clock needs faking.
 */
#include <gtest/gtest.h>

#include "core/app/SyncPaneRules.h"

namespace mirl {
namespace {

TEST(SyncPaneRows, FollowTheSwitchTheRunningWorkAndTheRepair) {
    struct Case {
        SyncPaneInputs in;
        bool switchSensitive, syncNowShown, syncNowSensitive, resetShown, lastSyncShown, others, remove;
    };
    // The inner braces fill SyncPaneInputs by position, so a change in the order of its fields
    // would silently change what the rows mean.
    const Case cases[] = {
        // Off, with an old last sync: no "sync now", no last-synced line, no other computers.
        {{false, false, false, true, true}, true, false, false, false, false, false, true},
        // Turning on: the switch waits.
        {{false, true, false, false, true}, false, false, false, false, false, false, false},
        // A pass runs with sync on: the switch stays, "sync now" waits.
        {{true, true, false, true, true}, true, true, false, false, true, true, false},
        {{true, false, false, true, true}, true, true, true, false, true, true, true},
        // An unusable journal: reset offered, removal not.
        {{false, false, true, false, true}, true, false, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        auto rows = syncPaneRows(c.in);
        // The three flags differ between all rows of the table, so the trace is enough to tell
        // which one failed.
        SCOPED_TRACE(testing::Message() << c.in.enabled << c.in.busy << c.in.needsCacheRepair);
        EXPECT_EQ(rows.switchSensitive, c.switchSensitive);
        EXPECT_EQ(rows.syncNowShown, c.syncNowShown);
        EXPECT_EQ(rows.syncNowSensitive, c.syncNowSensitive);
        EXPECT_EQ(rows.resetShown, c.resetShown);
        EXPECT_EQ(rows.lastSyncShown, c.lastSyncShown);
        EXPECT_EQ(rows.otherComputersShown, c.others);
        EXPECT_EQ(rows.removeSensitive, c.remove);
    }
    // The table has no column for the passphrase row; here the other inputs keep their defaults.
    EXPECT_TRUE(syncPaneRows({.hasRecordKey = false}).passphraseShown);
    EXPECT_FALSE(syncPaneRows({.hasRecordKey = true}).passphraseShown);
}

TEST(SyncedTabLines, NameTheProfileAndOpenOnlyInARegularOne) {
    Profile work;
    work.id = Uuid::make();
    work.name = "work";
    Profile hidden;
    hidden.id = Uuid::make();
    hidden.name = "incognito";
    hidden.privateMode = true;
    std::vector<Profile> profiles{work, hidden};
    struct Case {
        Uuid profile;
        const char* title;
        const char* firstLine;
        const char* detail;
        bool opens;
    };
    // An empty title gives way to the full address, while the detail drops the scheme. The last
    // row's id belongs to no profile in the list, so the plain word "profile" takes the place of
    // the name and the tab does not open.
    const Case cases[] = {
        {work.id, "News", "News", "work · news.example/today", true},
        {work.id, "", "https://news.example/today", "work · news.example/today", true},
        {hidden.id, "News", "News", "incognito · news.example/today", false},
        {Uuid::make(), "News", "News", "profile · news.example/today", false},
    };
    for (const auto& c : cases) {
        auto lines =
            syncedTabLines({Uuid::make(), c.profile, c.title, "https://news.example/today"}, profiles);
        EXPECT_EQ(lines.title, c.firstLine);
        EXPECT_EQ(lines.detail, c.detail);
        EXPECT_EQ(lines.opens, c.opens);
    }
}

TEST(SyncRelativeTime, CountsTheLargestWholeUnit) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Units are cut off, not rounded: 3599 seconds are 59.98 minutes and read as 59, and 90000
    // seconds are 25 hours, one whole day. A time 5 seconds ahead of now still reads "just now".
    const Case cases[] = {{-5, "just now"},         {59, "just now"},      {60, "1 minute ago"},
                          {3599, "59 minutes ago"}, {7200, "2 hours ago"}, {90000, "yesterday"},
                          {4 * 86400, "4 days ago"}};
    Date now{1000000};
    for (const auto& c : cases)
        EXPECT_EQ(syncRelativeTime(now.addingSeconds(-c.seconds), now), c.text) << c.seconds;
}

}  // namespace
}  // namespace mirl
