/*
 * Checks the store that counts which destination a profile picks for a query and turns that count
 * into a bonus. Recording changes the list in memory at once, while the file is written by a task
 * on the background queue, so a test has to flush before it reads the file. Opening a second store
 * on the same path loads what the first one wrote. The clock moves only when a test advances it,
 * which makes lastUsed, and with it the choice of entries to drop, the same on each run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "core/base/AtomicFile.h"
#include "core/base/JsonValue.h"
#include "core/omnibar/WonderbarChoices.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

// mainQueue is built from clock and file from temp, so those members have to stay declared in this
// order.
struct ChoicesFixture : ::testing::Test {
    test::TempDir temp;
    test::ManualClock clock;
    test::ManualMainQueue mainQueue{clock};
    test::ManualBackgroundQueue background;
    std::filesystem::path file = temp / "WonderbarChoices.json";
    Uuid profile = Uuid::make();

    std::unique_ptr<WonderbarChoices> open() {
        return std::make_unique<WonderbarChoices>(file, mainQueue, background, clock);
    }
    // Background work goes first because it may post to the main queue; the other way round, such
    // posts would be left waiting.
    void flush() {
        background.runAll();
        mainQueue.runUntilIdle();
    }
    // Finds copies by the start of their name only, since the rest of the name isn't fixed by
    // these tests.
    std::vector<std::filesystem::path> setAsideCopies() {
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
            if (entry.path().filename().string().starts_with("WonderbarChoices-unreadable-"))
                out.push_back(entry.path());
        }
        return out;
    }
};

TEST_F(ChoicesFixture, BonusGrowsWithTheCountUpToItsCap) {
    // The values follow 10 * log2(count + 1): one use gives 10 * log2(2) = 10 and three give 10 *
    // log2(4) = 20. Six would give about 28.07, which is where the cap of 28 first takes hold.
    const std::pair<int, double> table[] = {{1, 10},        {2, 15.849625}, {3, 20}, {4, 23.219281},
                                            {5, 25.849625}, {6, 28},        {40, 28}};
    auto choices = open();
    for (const auto& [count, bonus] : table) {
        // A new profile for each row starts its count at zero; with a shared one the counts would
        // add up from row to row.
        Uuid someone = Uuid::make();
        for (int i = 0; i < count; ++i) choices->record(someone, "ex", "https://example.com/");
        EXPECT_NEAR(choices->bonus(someone, "ex", "https://example.com/"), bonus, 1e-6) << count;
    }
}

TEST_F(ChoicesFixture, RecordsOneEntryPerProfileQueryAndDestination) {
    auto choices = open();
    Uuid other = Uuid::make();
    choices->record(profile, "ex", "https://example.com/");
    clock.advance(5s);
    choices->record(profile, "ex", "https://example.com/");
    choices->record(other, "ex", "https://example.com/");
    choices->record(profile, "ex", "search:ex");
    // Four records make three entries: the repeat raised the first one in place and moved its
    // lastUsed to the later time, while another profile or another destination got an entry of its
    // own.
    ASSERT_EQ(choices->choices().size(), 3u);
    EXPECT_EQ(choices->choices()[0].count, 2);
    EXPECT_EQ(choices->choices()[0].lastUsed, clock.now());
    EXPECT_DOUBLE_EQ(choices->bonus(other, "ex", "https://example.com/"), 10);
    EXPECT_DOUBLE_EQ(choices->bonus(profile, "", "https://example.com/"), 0);
    EXPECT_DOUBLE_EQ(choices->bonus(profile, "ex", "https://other.com/"), 0);

    // The count is already 2, so 120 more uses would make 122 without the limit of 100.
    for (int i = 0; i < 120; ++i) choices->record(profile, "ex", "https://example.com/");
    EXPECT_EQ(choices->choices()[0].count, 100);
}

TEST_F(ChoicesFixture, KeepsTheFiveHundredMostRecent) {
    auto choices = open();
    for (int i = 0; i < 500; ++i) {
        choices->record(profile, "q" + std::to_string(i), "d");
        // Advancing after even numbers puts q0 alone at 0 s, q1 and q2 at 1 s, q3 and q4 at 2 s,
        // and so on up to q499 at 250 s. The pairs let the test see how equal times are ordered.
        if (i % 2 == 0) clock.advance(1s);
    }
    EXPECT_EQ(choices->choices().size(), 500u);
    clock.advance(1s);
    // The 501st entry pushes the list over its limit: it comes out newest first and loses its last
    // entry, q0.
    choices->record(profile, "newest", "d");
    ASSERT_EQ(choices->choices().size(), 500u);
    EXPECT_EQ(choices->choices().front().query, "newest");
    // q0 was the only one at the oldest instant; q1 and q2 share the next and keep their order.
    bool hasFirst = false;
    for (const auto& c : choices->choices()) hasFirst = hasFirst || c.query == "q0";
    EXPECT_FALSE(hasFirst);
    const auto& kept = choices->choices();
    EXPECT_EQ(kept[kept.size() - 2].query, "q1");
    EXPECT_EQ(kept.back().query, "q2");
}

TEST_F(ChoicesFixture, FileFormatModeAndReload) {
    {
        auto choices = open();
        choices->record(profile, "ex", "https://example.com/");
        // Flushed inside the block, so the write runs while the store still exists.
        flush();
    }
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask strips the file type bits from st_mode; what remains must be read and write for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string text = readFile(file);
    // Compares the whole text, so key order, the escaped slashes and the number format of lastUsed
    // are all part of the file format being held fixed.
    EXPECT_EQ(
        text,
        "[{\"profile\":\"" + profile.toString() +
            "\",\"query\":\"ex\",\"destination\":\"https:\\/\\/example.com\\/\",\"count\":1,\"lastUsed\":" +
            formatDouble(clock.now().secondsSinceReferenceDate) + "}]");
    auto reopened = open();
    ASSERT_EQ(reopened->choices().size(), 1u);
    EXPECT_EQ(reopened->choices()[0].profile, profile);
}

TEST_F(ChoicesFixture, UnreadableFileIsSetAsideNotOverwritten) {
    // Each body fails at a different point: no JSON at all, an object in place of the array, a
    // malformed profile, a missing profile, and a count given as a string.
    const char* bodies[] = {
        "not json",
        "{}",
        R"([{"profile":"nope","query":"ex","destination":"d","count":1,"lastUsed":0}])",
        R"([{"query":"ex","destination":"d","count":1,"lastUsed":0}])",
        R"([{"profile":"6F1D2B47-8E84-4B4E-9D64-9E7C8C1D1E11","query":"ex","destination":"d","count":"1","lastUsed":0}])",
    };
    for (const char* body : bodies) {
        writeFileAtomically(file, body);
        auto choices = open();
        EXPECT_TRUE(choices->choices().empty()) << body;
        EXPECT_TRUE(choices->loadError().has_value());
        auto copies = setAsideCopies();
        ASSERT_EQ(copies.size(), 1u) << body;
        EXPECT_EQ(readFile(copies[0]), body);
        // A failed load doesn't block later writes: the new file holds just this one choice, and
        // the old text lives on in the copy.
        choices->record(profile, "ex", "d");
        flush();
        EXPECT_EQ(decodeLearnedChoices(readFile(file)).size(), 1u);
        // Without this the next round would find two copies and fail its size check.
        std::filesystem::remove(copies[0]);
    }
    // Unknown keys are ignored.
    writeFileAtomically(
        file,
        R"([{"profile":"6F1D2B47-8E84-4B4E-9D64-9E7C8C1D1E11","query":"ex","destination":"d","count":3,"lastUsed":12.5,"extra":true}])");
    EXPECT_EQ(open()->choices().size(), 1u);
    EXPECT_TRUE(setAsideCopies().empty());
}

// Put into the bonus formula, a count of -1 would give log2(0), minus infinity, and -2 would give
// log2(-1), not a number. Both must come out as 0.
TEST_F(ChoicesFixture, DamagedCountsNeverGiveANonFiniteBonus) {
    writeFileAtomically(file, "[{\"profile\":\"" + profile.toString() +
                                  R"(","query":"a","destination":"d","count":-2,"lastUsed":0},{"profile":")" +
                                  profile.toString() +
                                  R"(","query":"b","destination":"d","count":-1,"lastUsed":0}])");
    auto choices = open();
    EXPECT_EQ(choices->bonus(profile, "a", "d"), 0);
    EXPECT_EQ(choices->bonus(profile, "b", "d"), 0);
    choices->record(profile, "a", "d");
    // Recording starts the damaged entry again at 1 rather than raising -2 to -1.
    EXPECT_EQ(choices->choices()[0].count, 1);
    EXPECT_DOUBLE_EQ(choices->bonus(profile, "a", "d"), 10);
}

TEST_F(ChoicesFixture, ForgettingAProfileOrItsRecentChoices) {
    auto choices = open();
    Uuid other = Uuid::make();
    choices->record(profile, "old", "d");
    clock.advance(3600s);
    // The cut equals the lastUsed of the entries recorded next, so this also shows that a choice
    // made exactly at the cut is forgotten.
    Date cut = clock.now();
    choices->record(profile, "new", "d");
    choices->record(other, "new", "d");
    choices->forgetChoices(profile, cut);
    ASSERT_EQ(choices->choices().size(), 2u);
    // The older entry is still in front of the other profile's newer one: below the size limit the
    // list keeps the order of recording.
    EXPECT_EQ(choices->choices()[0].query, "old");
    choices->forgetProfile(profile);
    ASSERT_EQ(choices->choices().size(), 1u);
    EXPECT_EQ(choices->choices()[0].profile, other);
    flush();
    EXPECT_EQ(decodeLearnedChoices(readFile(file)).size(), 1u);
}

// Each record queues a write of its own. Skipping the older one loses nothing, since the later
// write holds both choices.
TEST_F(ChoicesFixture, OnlyTheLatestWriteLands) {
    auto choices = open();
    choices->record(profile, "one", "d");
    choices->record(profile, "two", "d");
    EXPECT_EQ(background.pendingCount(), 2u);
    background.runNext();  // the older write finds itself overtaken
    EXPECT_FALSE(std::filesystem::exists(file));
    flush();
    EXPECT_EQ(decodeLearnedChoices(readFile(file)).size(), 2u);
}

}  // namespace
}  // namespace mirl
