/*
 * Packs lists of visits, unpacks them again and compares packed entries with plain ones, so that a
 * loss in the packed form or a field left out of the comparison shows up as a failure.
 */
#include <gtest/gtest.h>

#include "HistoryFixtures.h"
#include "core/library/PackedVisits.h"

using namespace mirl;
using namespace mirl::test;

TEST(PackedVisits, GivesBackEveryVisitAsItWas) {
    Visit session = visitAt(utc(2024, 3, 11, 13), "https://a.test/é", "café — menu");
    // Session fields, non-ASCII text and empty strings are mixed, since the later entries must
    // come back right after ones of other lengths.
    session.count = 3;
    session.sessionID = Uuid::make();
    std::vector<Visit> visits = {session, visitAt(utc(2024, 3, 10), "", ""),
                                 visitAt(utc(2024, 3, 9), "x", "")};
    PackedVisits packed(visits);
    EXPECT_EQ(packed.size(), 3u);
    EXPECT_EQ(packed.unpacked(), visits);
    EXPECT_TRUE(packed == visits);
    EXPECT_FALSE(PackedVisits() == visits);
    EXPECT_TRUE(PackedVisits() == std::vector<Visit>{});
}

TEST(PackedVisits, TellsEveryChangedFieldApart) {
    Visit visit = visitAt(utc(2024, 3, 11, 13), "c", "ab");
    PackedVisits packed(std::vector<Visit>{visit});
    EXPECT_TRUE(packed.matches(0, visit));
    // The same characters cut elsewhere between title and address are another visit.
    Visit moved = visit;
    // Title "ab" with address "c" and title "a" with address "bc" both join to "abc", so only the
    // cut differs.
    moved.title = "a";
    moved.address = "bc";
    EXPECT_FALSE(packed.matches(0, moved));
    std::vector<Visit> changed(5, visit);
    changed[0].id = Uuid::make();
    changed[1].date = visit.date.addingSeconds(1);
    changed[2].count = 2;
    changed[3].sessionID = Uuid::make();
    changed[4].address = "d";
    for (const auto& other : changed) EXPECT_FALSE(packed.matches(0, other));
}
