/*
 * Drives a DownloadManager through its upkeep: pruning the transfer folder, removing a profile's
 * downloads, clearing records, preparing to quit and being destroyed. Each test scripts transfers
 * by hand (ask for a destination, receive bytes, then pause or finish) and compares the item's
 * fields with the files on disk. Time comes from the fixture's settable clock, so an age of hours
 * costs no waiting. New downloads go to the head of the list, so front() means the latest one, and
 * a test that needs an earlier item keeps a reference or an index.
 */
#include "core/base/AtomicFile.h"
#include "core/downloads/DownloadRecord.h"
#include "support/DownloadFixture.h"

using namespace mirl;
using namespace mirl::test;

namespace {

// The length decides whether a body counts as whole: with 2, the bytes "ok" complete it; with 10,
// "12345" leaves it half done and still worth pausing.
DownloadResponse lengthOf(std::int64_t length) {
    DownloadResponse response;
    response.address = "https://files.test/a";
    response.expectedLength = length;
    return response;
}

}  // namespace

struct DownloadHousekeepingTest : DownloadFixture {
    // A download paused after a few bytes, made `age` ago.
    DownloadItem& pausedDownload(const std::string& name, std::chrono::hours age = std::chrono::hours(0)) {
        // Only start() runs under the moved-back clock; for 30 hours that is 108,000 seconds
        // earlier. The wall time is restored before any bytes arrive, so the age that pruning
        // later sees comes from the start of the download, not from its pause.
        clock.setWallTime(clock.now().addingSeconds(-std::chrono::duration<double>(age).count()));
        allowAndSaveAs(name);
        auto transfer = start();
        clock.setWallTime(clock.now().addingSeconds(std::chrono::duration<double>(age).count()));
        transfer->askDestination(name, lengthOf(10));
        transfer->receive("12345");
        manager->pause(front());
        // Pruning works on real files, so the partial file is put in place here. The pause must
        // have left the item its transfer path, which is dereferenced without a check.
        writeText(partialTransferPath(*front().transfer), "12345");
        return front();
    }
};

// The three prunes run on the same two items, so their order matters: the last one clears the old
// item's resume data and path, which the earlier checks still read.
TEST_F(DownloadHousekeepingTest, PruningKeepsWhatResumesWithinTheRetention) {
    auto& old = pausedDownload("old.bin", std::chrono::hours(30));
    auto& fresh = pausedDownload("fresh.bin");
    writeText(transfers() / "orphan", "nobody's");
    writeText(transfers() / "orphan.partial", "nobody's");

    // 0 days: nothing expires, but what no item needs goes.
    manager->pruneExpiredTransfers(0, clock.now());
    EXPECT_FALSE(std::filesystem::exists(transfers() / "orphan"));
    EXPECT_FALSE(std::filesystem::exists(transfers() / "orphan.partial"));
    EXPECT_TRUE(std::filesystem::exists(*old.transfer));
    EXPECT_TRUE(std::filesystem::exists(partialTransferPath(*old.transfer)));
    EXPECT_EQ(old.error, "paused");

    // A negative value keeps for a day and expires nothing.
    manager->pruneExpiredTransfers(-1, clock.now());
    EXPECT_TRUE(old.resumeData);
    // File and record part ways here: at 30 hours the partial file is past the one-day limit and
    // goes, while the item keeps its resume data and isn't marked expired.
    EXPECT_FALSE(std::filesystem::exists(partialTransferPath(*old.transfer)));
    EXPECT_TRUE(std::filesystem::exists(partialTransferPath(*fresh.transfer)));

    // 1 day: the 30-hour-old one expires; the fresh one stays.
    manager->pruneExpiredTransfers(1, clock.now());
    EXPECT_EQ(old.error, "cached transfer expired");
    EXPECT_FALSE(old.resumeData);
    EXPECT_FALSE(old.transfer);
    EXPECT_EQ(fresh.error, "paused");
    EXPECT_TRUE(std::filesystem::exists(partialTransferPath(*fresh.transfer)));
}

// A saved file is outside the transfer folder and its item has nothing left to expire, even 48
// hours on with a one-day limit. A completed transfer whose save failed is the only copy of its
// bytes, so it stays at first and goes once 25 hours have passed.
TEST_F(DownloadHousekeepingTest, AFinishedDownloadNeverExpiresAndAWaitingSaveSurvivesUntilItDoes) {
    allowAndSaveAs("done.txt");
    auto done = start();
    done->askDestination("done.txt", lengthOf(2));
    done->receive("ok");
    done->finish();
    settle();
    clock.advance(std::chrono::hours(48));
    manager->pruneExpiredTransfers(1, clock.now());
    EXPECT_TRUE(front().finished);
    EXPECT_EQ(front().error, std::nullopt);
    EXPECT_EQ(fileText(saved / "done.txt"), "ok");

    finishWithoutItsFolder("nowhere", "x.txt", lengthOf(2), "ok");
    auto& waiting = front();
    ASSERT_TRUE(waiting.hasCompletedTransfer());
    manager->pruneExpiredTransfers(1, clock.now());
    EXPECT_TRUE(waiting.hasCompletedTransfer());
    clock.advance(std::chrono::hours(25));
    manager->pruneExpiredTransfers(1, clock.now());
    EXPECT_FALSE(waiting.hasCompletedTransfer());
    EXPECT_EQ(waiting.error, "cached transfer expired");
}

TEST_F(DownloadHousekeepingTest, TheSweepRemovesLinksNeverWhatTheyPointTo) {
    writeText(folder / "outside.txt", "keep me");
    std::filesystem::create_symlink(folder / "outside.txt", transfers() / "link");
    std::filesystem::create_directories(folder / "elsewhere");
    writeText(folder / "elsewhere" / "inside.txt", "keep me too");
    std::filesystem::create_directory_symlink(folder / "elsewhere", transfers() / "dirlink");
    manager->pruneExpiredTransfers(7, clock.now());
    // symlink_status looks at the link itself. A plain exists() follows it, and would also report
    // false for a link left dangling because its target had been deleted.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(transfers() / "link")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(transfers() / "dirlink")));
    EXPECT_EQ(fileText(folder / "outside.txt"), "keep me");
    EXPECT_EQ(fileText(folder / "elsewhere" / "inside.txt"), "keep me too");
}

// The same folder has two spellings here, through the link and directly. If the sweep compared
// them as plain text, a paused item's file could look like an orphan and be deleted.
TEST_F(DownloadHousekeepingTest, ATransferFolderReachedThroughALinkStillMatches) {
    std::filesystem::create_directories(folder / "real" / "Transfers");
    std::filesystem::create_directories(folder / "linked");
    std::filesystem::create_directory_symlink(folder / "real" / "Transfers", folder / "linked" / "Transfers");
    DownloadManager linked(queue, clock, background);
    linked.host = &host;
    linked.setup(folder / "linked");
    allowAndSaveAs("l.bin");
    auto transfer = std::make_shared<ScriptedTransfer>();
    linked.destinationChooser = manager->destinationChooser;
    linked.registerDownload({transfer, window->id, profile, {}, std::nullopt});
    transfer->askDestination("l.bin", lengthOf(10));
    transfer->receive("12");
    linked.pause(*linked.items().front());
    // Seven days rules out age as a reason to delete, so a missing file could only mean that the
    // item's path was not matched.
    linked.pruneExpiredTransfers(7, clock.now());
    EXPECT_TRUE(std::filesystem::exists(folder / "real" / "Transfers" / linked.items().front()->id.toString()));
}

TEST_F(DownloadHousekeepingTest, RemovingAProfileCancelsItsDownloadsAndLetsOthersBeDecided) {
    const Uuid other = Uuid::make();
    host.profiles[other] = false;
    auto otherWindow = std::make_shared<FakeDownloadWindow>(queue, other);
    host.windows.push_back(otherWindow);
    // With asking off, no permission question comes first and each download goes straight to the
    // save dialog.
    host.asks = false;
    auto mine = start();
    mine->askDestination("mine.bin", lengthOf(10));
    // A download of the other profile waits behind it in the same window.
    auto theirs = std::make_shared<ScriptedTransfer>();
    manager->registerDownload({theirs, window->id, other, {}, std::nullopt});
    theirs->askDestination("theirs.bin", lengthOf(10));
    ASSERT_EQ(host.dialogs.destinations.size(), 1u);

    manager->removeDownloads(profile);
    EXPECT_TRUE(mine->answered);
    ASSERT_EQ(manager->items().size(), 1u);
    EXPECT_EQ(front().profileID, other);
    // The next question is put on a later turn of the queue, so the second dialog exists only
    // after the queue has run.
    queue.runUntilIdle();
    ASSERT_EQ(host.dialogs.destinations.size(), 2u);
    EXPECT_EQ(host.dialogs.destinations[1].name, "theirs.bin");
}

TEST_F(DownloadHousekeepingTest, ClearingRecordsKeepsWhatRuns) {
    allowAndSaveAs("a.txt");
    auto running = start();
    running->askDestination("a.txt", lengthOf(10));
    // clearRecords drops this item from the list, so the reference isn't read afterwards.
    auto& stopped = pausedDownload("b.txt");
    // Both downloads began within the last 60 seconds, so the date alone would clear both; the
    // running one stays because it is active.
    const Date since = clock.now().addingSeconds(-60);
    manager->clearRecords(profile, since);
    ASSERT_EQ(manager->items().size(), 1u);
    EXPECT_TRUE(front().isActive());
    (void)stopped;
    EXPECT_EQ(decodeDownloadRecords(readFile(records())).size(), 1u);
}

TEST_F(DownloadHousekeepingTest, QuittingPausesWhatRunsAndEndsWhatStarts) {
    const Uuid secret = Uuid::make();
    host.profiles[secret] = true;
    auto privateWindow = std::make_shared<FakeDownloadWindow>(queue, secret);
    host.windows.push_back(privateWindow);
    allowAndSaveAs("a.bin");
    auto running = start();
    running->askDestination("a.bin", lengthOf(10));
    running->receive("123");
    // Holding back this answer keeps the quit open, so the test can see the state between the
    // cancel and its reply.
    running->answersCancelAtOnce = false;
    auto privately = start(privateWindow);
    privately->askDestination("p.bin", lengthOf(10));
    privately->receive("123");
    auto& starting = pausedDownload("c.bin");
    auto page = std::make_shared<FakeWebPage>();
    window->page = page;
    manager->resume(starting, *window);
    // The resume has been requested but the page has delivered no transfer yet, so the quit has
    // nothing to cancel and must withdraw the start instead.
    ASSERT_TRUE(starting.starting);

    bool done = false;
    manager->prepareToQuit([&] { done = true; });
    EXPECT_EQ(starting.error, "paused");
    EXPECT_FALSE(starting.starting);
    EXPECT_FALSE(starting.transfer);
    // One at a time, in list order: the quit waits for the last one's answer.
    EXPECT_EQ(privately->cancels, 1);
    EXPECT_EQ(running->cancels, 1);
    EXPECT_FALSE(done);
    running->answerCancel();
    EXPECT_TRUE(done);
    // Newest first, the list is c.bin, p.bin, a.bin. The private p.bin is never written to disk,
    // so a.bin is index 2 here but index 1 in the stored records.
    auto& privateItem = *manager->items()[1];
    auto& runningItem = *manager->items()[2];
    EXPECT_EQ(runningItem.error, "paused");
    EXPECT_TRUE(runningItem.resumeData);
    EXPECT_FALSE(privately->keptPartial);
    EXPECT_EQ(privateItem.error, "paused");
    EXPECT_FALSE(privateItem.resumeData);
    // Nothing holds the next quit; the record says "paused".
    for (const auto& item : manager->items()) EXPECT_FALSE(item->isActive());
    auto stored = decodeDownloadRecords(readFile(records()));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].error, "paused");
    EXPECT_TRUE(stored[1].resumeData);
    // The resume that arrives after all is not run.
    auto late = std::make_shared<ScriptedTransfer>();
    page->downloadStarts.at(0).started(late);
    EXPECT_EQ(late->cancels, 1);
}

// The callback must run inside prepareToQuit itself, as no queue is run before the check. The
// failed item keeps its own error instead of being relabelled "paused".
TEST_F(DownloadHousekeepingTest, WithNothingRunningTheQuitGoesOnAtOnceAndLeavesTheRestAlone) {
    auto finished = addDownload(*manager, profile, [](DownloadItem& d) {
        d.finished = true;
        d.fraction = 1;
    });
    auto failed = addDownload(*manager, profile, [](DownloadItem& d) { d.error = "no space left"; });
    bool done = false;
    manager->prepareToQuit([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(finished->error, std::nullopt);
    EXPECT_TRUE(finished->finished);
    EXPECT_EQ(failed->error, "no space left");
}

TEST_F(DownloadHousekeepingTest, AManagerThatGoesFirstStopsListeningToItsTransfers) {
    allowAndSaveAs("a.bin");
    auto transfer = start();
    transfer->askDestination("a.bin", lengthOf(10));
    transfer->receive("123");
    // The test still holds the transfer, which therefore outlives the manager. Any handler left
    // set on it could call into a destroyed object.
    manager.reset();
    EXPECT_FALSE(transfer->events.progressed);
    EXPECT_FALSE(transfer->events.finished);
    EXPECT_FALSE(transfer->events.failed);
}
