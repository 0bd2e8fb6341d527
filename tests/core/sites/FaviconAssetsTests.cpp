/*
 * Checks the on-disk icon store: file names, age limit, permissions, size limits, pruning and what
 * happens to pending work when the store goes away. Calls on FaviconAssets hand their file work to
 * a background queue, and results come back through the main queue, so a test runs the first and
 * then drains the second before it looks at a result. Both queues and the clock are manual, which
 * makes the delay before a prune exact to the millisecond. Files are real and live in a temporary
 * folder, with their dates set by hand.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/sites/FaviconAssets.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"
#include "SiteFixtures.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

using test::fixture;

// Background work runs inside the call that posts it, but completions still wait in the main queue
// until a test drains it. The store is declared last because it uses the queues and the clock, so
// it is built after them and destroyed before them.
class FaviconAssetsTest : public ::testing::Test {
protected:
    FaviconAssetsTest() { background.runsAtOnce = true; }

    // Sets a file's modification date to `seconds` before the clock's now.
    void age(const std::filesystem::path& file, double seconds) {
        double unix = clock.now().unixSeconds() - seconds;
        // `utimensat` takes the access time first and the modification time second, each as whole
        // seconds plus nanoseconds; the fraction of a second is scaled by 1e9.
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix);
        times[0].tv_nsec = times[1].tv_nsec =
            static_cast<long>((unix - static_cast<double>(times[0].tv_sec)) * 1e9);
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    IconImageRef load(const std::filesystem::path& file, bool ignoringAge) {
        IconImageRef result;
        bool done = false;
        // The completion writes to locals by reference, so the queue must be drained before this
        // returns. `done` tells a completion that brought no image from one that did not come.
        assets.load(file, ignoringAge, [&](IconImageRef image) {
            result = std::move(image);
            done = true;
        });
        queue.runUntilIdle();
        EXPECT_TRUE(done);
        return result;
    }

    std::size_t fileCount() const {
        std::size_t count = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            ++count;
        return count;
    }

    test::TempDir temp;
    std::filesystem::path folder = temp / "Favicons";
    // At the real time, so files written now are newer than files aged by hand.
    test::ManualClock clock{Date::fromSystemTime(std::chrono::system_clock::now())};
    test::ManualMainQueue queue{clock};
    test::ManualBackgroundQueue background;
    FaviconAssets assets{folder, background, queue, clock};
};

TEST_F(FaviconAssetsTest, NamesFilesByTheDigestOfTheSiteKey) {
    // The name is the SHA-256 digest in hex, so no character of the address reaches the file
    // system. Icons are found again through this name, and a changed key or digest would leave the
    // stored ones unreachable.
    EXPECT_EQ(assets.iconFile("https://example.com"),
              folder / "100680ad546ce6a577f42f52df33b4cfdca756859e664b8d7de329b150d09ce9");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(FaviconAssetsTest, AgeLimitIsSevenDaysUnlessIgnored) {
    auto file = assets.iconFile("https://a.test");
    assets.write(fixture("blue.png"), file);
    queue.runUntilIdle();
    // Seven days are 7 × 86,400 = 604,800 seconds. One second less still loads, and the limit
    // itself is already too old.
    age(file, 604'799);
    EXPECT_TRUE(load(file, false));
    age(file, 604'800);
    EXPECT_FALSE(load(file, false));
    // The same file loads once age is ignored, so the refusal before it did not delete it.
    EXPECT_TRUE(load(file, true));
}

TEST_F(FaviconAssetsTest, WritesAtomicallyIntoAPrivateFolder) {
    auto file = assets.iconFile("https://a.test");
    assets.write(fixture("blue.png"), file);
    queue.runUntilIdle();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask strips the file type bits and leaves the permissions: access for the owner alone,
    // here and for the file below.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(file), fixture("blue.png"));
}

TEST_F(FaviconAssetsTest, EmptyCorruptAndOversizedFilesLoadAsNothingAndAreReplaced) {
    auto file = assets.iconFile("https://a.test");
    // The bad files are written past the store, so the folder it would otherwise create has to be
    // made first.
    std::filesystem::create_directories(folder);
    writeFileAtomically(file, "");
    EXPECT_FALSE(load(file, true));
    // The first 300 bytes of a real icon file stand for a download that broke off.
    writeFileAtomically(file, fixture("three-sizes.ico").substr(0, 300));
    EXPECT_FALSE(load(file, true));
    writeFileAtomically(file, std::string(FaviconAssets::largestFileBytes + 1, 'x'));
    EXPECT_FALSE(load(file, true));
    EXPECT_FALSE(load(folder / "missing", true));

    assets.write(fixture("blue.png"), file);
    queue.runUntilIdle();
    EXPECT_TRUE(load(file, true));
}

TEST_F(FaviconAssetsTest, ATooLargeWriteLeavesTheFolderAloneAndSchedulesNoPrune) {
    assets.write(std::string(FaviconAssets::largestFileBytes + 1, 'x'), assets.iconFile("https://a.test"));
    queue.runUntilIdle();
    // The size is checked before the folder is created, so a refused write leaves no trace.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(FaviconAssetsTest, TwoWritesLeadToOnePruneHalfASecondAfterTheFirst) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 600; ++i) {
        auto file = folder / ("old-" + std::to_string(i));
        writeFileAtomically(file, "x");
        // Ages run from 1000 s for old-0 down to 401 s for old-599, so a higher number means a
        // newer file.
        age(file, 1000 - i);
    }
    assets.write(fixture("blue.png"), assets.iconFile("https://a.test"));
    queue.runUntilIdle();
    queue.advance(100ms);
    assets.write(fixture("blue.png"), assets.iconFile("https://b.test"));
    queue.runUntilIdle();
    EXPECT_EQ(queue.pendingCount(), 1u);  // one prune scheduled for both
    // 100 + 399 ms is one short of half a second after the first write. The second write did not
    // push the prune back, as the next millisecond shows.
    queue.advance(399ms);
    EXPECT_EQ(fileCount(), 602u);
    queue.advance(1ms);
    EXPECT_EQ(fileCount(), 512u);
    // The newest stay: both icons and the 510 youngest of the old files.
    EXPECT_TRUE(std::filesystem::exists(assets.iconFile("https://a.test")));
    EXPECT_TRUE(std::filesystem::exists(folder / "old-599"));
    // Of 602 files 512 stay. The two icons take two places, and 510 of the 600 old files remain,
    // so old-0 to old-89 go and old-90 is the oldest kept.
    EXPECT_TRUE(std::filesystem::exists(folder / "old-90"));
    EXPECT_FALSE(std::filesystem::exists(folder / "old-89"));
    // The next write schedules a new prune.
    assets.write(fixture("blue.png"), assets.iconFile("https://c.test"));
    queue.runUntilIdle();
    // A prune that has run no longer blocks the scheduling of the next one.
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST_F(FaviconAssetsTest, PruneKeepsTheFolderWithinItsBytes) {
    std::filesystem::create_directories(folder);
    const std::pair<const char*, std::size_t> files[] = {
        {"newest", 20'000'000}, {"middle", 15'000'000}, {"oldest", 1'000}};
    double seconds = 10;
    // The files are 10, 20 and 30 seconds old, in the order listed. The newest fits with its
    // 20,000,000 bytes, but the middle one brings the total to 35,000,000 and goes. The oldest has
    // just 1,000 bytes and would fit beside the newest, yet it goes as well.
    for (const auto& [name, size] : files) {
        std::ofstream(folder / name).put('x');
        // Resizing sets the length without writing millions of bytes.
        std::filesystem::resize_file(folder / name, size);
        age(folder / name, seconds);
        seconds += 10;
    }
    std::ofstream(folder / ".hidden").put('x');
    assets.prune();
    queue.runUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(folder / "newest"));
    EXPECT_FALSE(std::filesystem::exists(folder / "middle"));
    EXPECT_FALSE(std::filesystem::exists(folder / "oldest"));  // the running total already passed the limit
    EXPECT_TRUE(std::filesystem::exists(folder / ".hidden"));
}

TEST_F(FaviconAssetsTest, NothingArrivesOnceTheStoreIsGone) {
    auto file = temp / "Favicons" / "x";
    // The load now stays in the background queue, so the store can go away before the work has
    // run.
    background.runsAtOnce = false;
    bool called = false;
    {
        FaviconAssets short_lived(folder, background, queue, clock);
        short_lived.load(file, true, [&](IconImageRef) { called = true; });
    }
    // The queues run in the order a result would travel, so a completion that survived the store
    // would be caught here. A load of a missing file does call back while its store lives.
    background.runAll();
    queue.runUntilIdle();
    EXPECT_FALSE(called);
}

// Work given to a background queue that goes without running it (a quit) lets go of what its
// completions hold, store and all.
TEST(FaviconAssetsLifetime, WorkABackgroundQueueNeverRanReleasesWhatItHeld) {
    test::TempDir temp;
    test::ManualClock clock{Date::fromUnixSeconds(1'700'000'000)};
    test::ManualMainQueue queue{clock};
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    {
        // The queue is declared before the store and so is destroyed after it, with the three jobs
        // still not run.
        test::ManualBackgroundQueue background;
        FaviconAssets assets(temp / "Favicons", background, queue, clock);
        assets.load(assets.iconFile("https://a.test"), true, [held](IconImageRef) {});
        assets.decode("bytes", [held](IconImageRef) {});
        assets.write("bytes", assets.iconFile("https://b.test"), [held] {});
        // From here on the copies captured by the completions are what keeps the value alive, and
        // the check below confirms that they still do.
        held.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace mirl
