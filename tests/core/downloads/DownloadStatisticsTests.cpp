/*
 * Checks the arithmetic behind a download's rate, elapsed time and texts, with times passed in as
 * plain seconds so that nothing waits on a real clock. DownloadTransferClock holds the window of
 * samples, while DownloadStatistics holds the figures, and sample() and stop() return them
 * updated. A test therefore feeds the result of one call into the next, between a start() and a
 * stop(). The later tests cover the wording of the figures and their stored JSON form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/Json.h"
#include "core/downloads/DownloadStatistics.h"

using namespace mirl;

// After 0.3 s there is no rate yet; exactly 0.5 s is enough. The rate is measured from the start
// at 100 with 0 bytes, giving 5000 / 0.5 = 10,000 bytes per second, not from the sample at 100.3.
TEST(DownloadTransferClock, TheRateNeedsHalfASecondOfWindow) {
    DownloadTransferClock clock;
    DownloadStatistics figures;
    clock.start(figures, 100);
    auto early = clock.sample(figures, 3000, 10'000, 100.3);
    EXPECT_EQ(early.bytesPerSecond, std::nullopt);
    auto later = clock.sample(early, 5000, 10'000, 100.5);
    ASSERT_TRUE(later.bytesPerSecond);
    EXPECT_DOUBLE_EQ(*later.bytesPerSecond, 5000 / 0.5);
    EXPECT_DOUBLE_EQ(later.elapsed, 0.5);
    EXPECT_EQ(later.totalBytes, 10'000);
}

TEST(DownloadTransferClock, TheWindowKeepsAboutFourSeconds) {
    DownloadTransferClock clock;
    DownloadStatistics figures;
    clock.start(figures, 0);
    // Twenty samples half a second and 1000 bytes apart; the expected size of -1 means the total
    // is unknown.
    for (int step = 1; step <= 20; ++step) figures = clock.sample(figures, step * 1000, -1, step * 0.5);
    // After 10 s the window starts at the newest sample at least 4 s old (6.0 s).
    ASSERT_GE(clock.samples.size(), 2u);
    EXPECT_DOUBLE_EQ(clock.samples.front().time, 6.0);
    // 20,000 bytes at 10.0 s less 12,000 at 6.0 s, over 4 s, gives 2000 bytes per second.
    EXPECT_DOUBLE_EQ(*figures.bytesPerSecond, (20'000.0 - 12'000.0) / 4.0);
}

// Received bytes fall from 4000 to 1000, as when a transfer starts over. Keeping the older samples
// would give a negative rate, so only the new one stays and the rate is unknown until half a
// second has passed: (2000 - 1000) / (2.5 - 2) = 2000.
TEST(DownloadTransferClock, ACounterGoingBackStartsTheWindowAgain) {
    DownloadTransferClock clock;
    DownloadStatistics figures;
    clock.start(figures, 0);
    figures = clock.sample(figures, 4000, -1, 1);
    figures = clock.sample(figures, 1000, -1, 2);
    EXPECT_EQ(clock.samples.size(), 1u);
    EXPECT_EQ(figures.bytesPerSecond, std::nullopt);
    EXPECT_EQ(figures.receivedBytes, 1000);
    figures = clock.sample(figures, 2000, -1, 2.5);
    EXPECT_DOUBLE_EQ(*figures.bytesPerSecond, 2000);
}

// An expected size of 0 or -1 tells nothing and leaves the total as it was. A smaller expected
// size does not lower a known total (500 stays over 300), and receiving more than the total raises
// it (400 bytes of 300 gives 400). A negative received count is stored as at least 0.
TEST(DownloadTransferClock, TotalsOnlyGrow) {
    struct Case {
        std::optional<std::int64_t> total;
        std::int64_t received;
        std::int64_t expected;
        std::optional<std::int64_t> result;
    };
    const Case cases[] = {
        {std::nullopt, 10, 0, std::nullopt}, {std::nullopt, 10, -1, std::nullopt}, {500, 10, 300, 500},
        {std::nullopt, 10, 300, 300},        {300, 400, 300, 400},                  {-5, -8, 0, -5},
    };
    for (const auto& c : cases) {
        DownloadTransferClock clock;
        DownloadStatistics figures;
        figures.totalBytes = c.total;
        clock.start(figures, 0);
        auto next = clock.sample(figures, c.received, c.expected, 1);
        EXPECT_EQ(next.totalBytes, c.result) << c.received << " of " << c.expected;
        EXPECT_GE(next.receivedBytes, 0);
    }
}

// Elapsed time is the sum of earlier periods plus the current one: 5 + (110 - 100) = 15, then 15 +
// (202 - 200) = 17. The sample at 101 has already returned an elapsed time that includes one
// running second, so stop() must not add the whole period on top of that.
TEST(DownloadTransferClock, StoppingAddsTheRunningPeriodAndDropsTheRate) {
    DownloadTransferClock clock;
    DownloadStatistics figures;
    figures.elapsed = 5;
    clock.start(figures, 100);
    figures = clock.sample(figures, 100, 1000, 101);
    figures = clock.stop(figures, 110);
    EXPECT_DOUBLE_EQ(figures.elapsed, 15);
    EXPECT_EQ(figures.bytesPerSecond, std::nullopt);
    EXPECT_FALSE(clock.isRunning());
    clock.start(figures, 200);
    figures = clock.stop(figures, 202);
    EXPECT_DOUBLE_EQ(figures.elapsed, 17);
    // A stopped clock samples nothing.
    EXPECT_EQ(clock.sample(figures, 999, 5000, 300), figures);
}

TEST(DownloadStatistics, DurationsReadAsTheDesktopShowsThem) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Part seconds round up before the split into units, so 59.2 becomes 60 and reads "1m 0s", and
    // 3599.5 reads "1h 0m". From an hour on the seconds are left out: 3725 is 1 h 2 min 5 s and
    // reads "1h 2m". Very long times stop at 87600 hours; negative and non-finite ones read "0s".
    const Case cases[] = {
        {0, "0s"},          {0.2, "1s"},        {59, "59s"},        {59.2, "1m 0s"},
        {59.5, "1m 0s"},    {61, "1m 1s"},      {3599.5, "1h 0m"},  {3600, "1h 0m"},
        {3725, "1h 2m"},    {7322, "2h 2m"},    {-5, "0s"},         {1e9, "87600h 0m"},
        {std::numeric_limits<double>::infinity(), "0s"}, {std::nan(""), "0s"},
    };
    for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
}

TEST(DownloadStatistics, RemainingTimeNeedsATotalARateAndBytesToGo) {
    // In order: received, total, elapsed, rate. The 500 bytes left at 100 per second take 5 s.
    // Each copy below spoils one condition; a rate of zero would otherwise divide by zero.
    DownloadStatistics figures{500, 1000, 2, 100.0};
    EXPECT_EQ(figures.remainingSeconds(), 5.0);
    auto unknownTotal = figures;
    unknownTotal.totalBytes.reset();
    auto done = figures;
    done.receivedBytes = 1000;
    auto stalled = figures;
    stalled.bytesPerSecond = 0.0;
    auto noRate = figures;
    noRate.bytesPerSecond.reset();
    for (const auto& f : {unknownTotal, done, stalled, noRate}) EXPECT_EQ(f.remainingSeconds(), std::nullopt);
}

// Units count in thousands, so 1,200,000 bytes are 1.2 MB, joined to the number by a no-break
// space. A missing rate reads as still being calculated, while a negative or NaN one is shown as
// zero bytes per second.
TEST(DownloadStatistics, TextsFollowWhatIsKnown) {
    DownloadStatistics figures{1'200'000, std::nullopt, 3, std::nullopt};
    EXPECT_EQ(figures.transferText(), "1.2\u00A0MB · total size unknown");
    EXPECT_EQ(figures.speedText(), "calculating speed…");
    figures.totalBytes = 3'400'000;
    figures.bytesPerSecond = 300'000.7;
    EXPECT_EQ(figures.transferText(), "1.2\u00A0MB of 3.4\u00A0MB");
    EXPECT_EQ(figures.speedText(), "300.0\u00A0kB/s");
    figures.bytesPerSecond = -4.0;
    EXPECT_EQ(figures.speedText(), byteCountText(0) + "/s");
    figures.bytesPerSecond = std::nan("");
    EXPECT_EQ(figures.speedText(), byteCountText(0) + "/s");
    EXPECT_EQ(byteCountText(-3), byteCountText(0));
}

// Received bytes and elapsed time are required and must be numbers. The total and the rate may be
// missing, an explicit null total reads as missing, and unknown values are left out when writing
// rather than written as null.
TEST(DownloadStatistics, TheStoredObjectKeepsOnlyWhatIsKnown) {
    auto figures = decodeDocument<DownloadStatistics>(R"({"receivedBytes":100,"elapsed":2})");
    EXPECT_EQ(figures.receivedBytes, 100);
    EXPECT_EQ(figures.totalBytes, std::nullopt);
    EXPECT_EQ(figures.bytesPerSecond, std::nullopt);
    EXPECT_EQ(encodeDocument(figures), R"({"receivedBytes":100,"elapsed":2})");
    EXPECT_EQ(decodeDocument<DownloadStatistics>(R"({"receivedBytes":1,"totalBytes":null,"elapsed":0})").totalBytes,
              std::nullopt);
    for (const char* bad : {R"({"elapsed":2})", R"({"receivedBytes":100})", R"({"receivedBytes":"100","elapsed":2})"})
        EXPECT_THROW(decodeDocument<DownloadStatistics>(bad), std::exception) << bad;
}
