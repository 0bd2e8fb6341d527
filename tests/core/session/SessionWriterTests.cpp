#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <atomic>
#include <barrier>
#include <future>
#include <latch>
#include <optional>
#include <thread>

#include "core/base/AtomicFile.h"
#include "core/session/SessionWriter.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

}  // namespace

TEST(SessionWriter, NewerReservationWinsWhicheverWriteArrivesFirst) {
    test::TempDir dir;
    auto file = dir / "session.json";
    SessionWriter writer;
    auto first = writer.nextRevision();
    auto second = writer.nextRevision();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_TRUE(writer.write("two", file, second));
    EXPECT_FALSE(writer.write("one", file, first));
    EXPECT_EQ(readFile(file), "two");
}

TEST(SessionWriter, OnlyTheCurrentRevisionIsWritten) {
    test::TempDir dir;
    auto file = dir / "session.json";
    SessionWriter writer;
    auto current = writer.nextRevision();
    EXPECT_FALSE(writer.write("ahead", file, current + 1));  // never reserved
    EXPECT_FALSE(writer.write("behind", file, current - 1));
    EXPECT_FALSE(std::filesystem::exists(file));  // a skipped write touches nothing
    EXPECT_TRUE(writer.write("now", file, current));
    EXPECT_TRUE(writer.write("again", file, current));  // the same revision may write again
    EXPECT_EQ(readFile(file), "again");
}

TEST(SessionWriter, LeavesTheFileOwnerOnlyEvenWhenItWasWider) {
    test::TempDir dir;
    auto file = dir / "session.json";
    writeFileAtomically(file, "old", 0644);
    ASSERT_EQ(modeOf(file), 0644u);
    SessionWriter writer;
    EXPECT_TRUE(writer.write("new", file, writer.nextRevision()));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(readFile(file), "new");
}

TEST(SessionWriter, AFailedWriteLeavesNoStateBehind) {
    test::TempDir dir;
    SessionWriter writer;
    auto missing = dir / "no-such-folder" / "session.json";
    EXPECT_THROW(writer.write("x", missing, writer.nextRevision()), FileError);
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

    auto file = dir / "session.json";
    EXPECT_TRUE(writer.write("after", file, writer.nextRevision()));
    EXPECT_EQ(readFile(file), "after");
    // Nothing but the session itself is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SessionWriter, AFailedWriteKeepsThePreviousFile) {
    test::TempDir dir;
    auto file = dir / "session.json";
    SessionWriter writer;
    ASSERT_TRUE(writer.write("kept", file, writer.nextRevision()));
    // A file-size limit makes the write itself fail (as a full disk would), even for root.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    EXPECT_THROW(writer.write("far more than eight bytes", file, writer.nextRevision()), FileError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(readFile(file), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

// A background write that reserved earlier but reaches the commit lock after a newer immediate
// write must be skipped; one already past its check completes and the newer one follows it.
TEST(SessionWriter, ConcurrentWritersNeverLetAnOlderStateWin) {
    test::TempDir dir;
    auto file = dir / "session.json";
    for (int round = 0; round < 25; ++round) {
        SessionWriter writer;
        std::barrier start(3);
        std::atomic<std::int64_t> newest{0};
        auto worker = [&](const char* label) {
            start.arrive_and_wait();
            for (int i = 0; i < 10; ++i) {
                auto revision = writer.nextRevision();
                std::int64_t seen = newest.load();
                while (seen < revision && !newest.compare_exchange_weak(seen, revision)) {
                }
                writer.write(std::string(label) + std::to_string(revision), file, revision);
            }
        };
        std::thread a(worker, "a"), b(worker, "b");
        start.arrive_and_wait();
        a.join();
        b.join();
        // Whatever interleaving happened, the file holds the newest revision's bytes.
        auto contents = readFile(file);
        EXPECT_EQ(std::stoll(contents.substr(1)), newest.load()) << contents;
    }
}

// The debounced save reserved first, but the immediate save reserves and writes before the
// debounced write takes the commit lock: the older write then finds itself stale.
TEST(SessionWriter, AWriteOvertakenBeforeItsCheckIsSkipped) {
    test::TempDir dir;
    auto file = dir / "session.json";
    SessionWriter writer;
    std::latch olderArrived{1}, releaseOlder{1};
    writer.beforeCommitLock = [&](std::int64_t revision) {
        if (revision != 1) return;
        olderArrived.count_down();
        releaseOlder.wait();
    };
    auto older = writer.nextRevision();
    auto olderWrite = std::async(std::launch::async, [&] { return writer.write("older", file, older); });
    olderArrived.wait();

    EXPECT_TRUE(writer.write("newer", file, writer.nextRevision()));
    releaseOlder.count_down();
    EXPECT_FALSE(olderWrite.get());
    EXPECT_EQ(readFile(file), "newer");
}

// A write already past its check when a newer save reserves completes; the newer write waits
// for the commit lock and lands after it. The reservation itself never waits for the write in
// progress: were it to take the commit lock, this test would hang where it reserves.
TEST(SessionWriter, AWritePastItsCheckCompletesAndTheNewerOneWaitsForIt) {
    test::TempDir dir;
    auto file = dir / "session.json";
    SessionWriter writer;
    std::latch olderChecked{1}, releaseOlder{1}, newerWaiting{1};
    std::optional<std::string> fileAtNewerCheck;
    writer.afterRevisionCheck = [&](std::int64_t revision) {
        if (revision == 1) {
            olderChecked.count_down();
            releaseOlder.wait();
        } else {
            fileAtNewerCheck = readFile(file);
        }
    };
    writer.beforeCommitLock = [&](std::int64_t revision) {
        if (revision == 2) newerWaiting.count_down();
    };
    auto older = writer.nextRevision();
    auto olderWrite = std::async(std::launch::async, [&] { return writer.write("older", file, older); });
    olderChecked.wait();

    auto newer = writer.nextRevision();  // while the older write holds the commit lock
    EXPECT_EQ(newer, 2);
    EXPECT_EQ(writer.currentRevision(), 2);
    auto newerWrite = std::async(std::launch::async, [&] { return writer.write("newer", file, newer); });
    newerWaiting.wait();
    EXPECT_FALSE(std::filesystem::exists(file));  // neither has written yet

    releaseOlder.count_down();
    EXPECT_TRUE(olderWrite.get());  // its check passed before the newer reservation
    EXPECT_TRUE(newerWrite.get());
    EXPECT_EQ(fileAtNewerCheck, "older");  // the newer write checked only once the older one was on disk
    EXPECT_EQ(readFile(file), "newer");
}
