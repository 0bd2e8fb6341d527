/*
 * Checks how a finished download follows its file on disk: deleted, trashed, restored, grown or
 * moved while a check is under way. A test saves a small file through the fixture, changes the
 * disk behind the manager's back, then calls refreshAvailability and settle before reading the
 * item. The settle matters because the check's result reaches the item through queued work.
 */
#include <cstdlib>

#include "support/DownloadFixture.h"

using namespace mirl;
using namespace mirl::test;

namespace {

// Runs `gio trash` with the test's data folder as the user's, as the file manager would.
int gioTrash(const std::filesystem::path& dataHome, const std::string& arguments) {
    // Only the data folder is quoted here, so a caller must quote the paths in its arguments
    // itself. The result is the status from std::system, 0 on success.
    std::string command = "XDG_DATA_HOME='" + dataHome.string() + "' gio trash " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

}  // namespace

struct DownloadAvailabilityTest : DownloadFixture {
    DownloadItem& savedFile(const std::string& name, const std::string& bytes) {
        allowAndSaveAs(name);
        auto transfer = start();
        DownloadResponse response;
        // The announced length equals the bytes sent, so the transfer ends complete and the item's
        // total is known.
        response.expectedLength = static_cast<std::int64_t>(bytes.size());
        transfer->askDestination(name, response);
        transfer->receive(bytes);
        transfer->finish();
        settle();
        return front();
    }
};

TEST_F(DownloadAvailabilityTest, ADeletedFileReadsDeletedWithItsFiguresKept) {
    auto& item = savedFile("a.txt", "12345");
    ASSERT_EQ(item.statusText(), "saved");
    std::filesystem::remove(saved / "a.txt");
    manager->refreshAvailability();
    settle();
    EXPECT_TRUE(item.fileMissing);
    EXPECT_EQ(item.statusText(), "deleted");
    EXPECT_EQ(item.destination, saved / "a.txt");
    // The five bytes of "12345" stay on record although the file is gone.
    EXPECT_EQ(item.statistics.totalBytes, 5);
}

TEST_F(DownloadAvailabilityTest, ATrashedFileReadsDeletedUntilItIsRestored) {
    auto& item = savedFile("b.txt", "bytes");
    ASSERT_EQ(gioTrash(folder.path(), "'" + (saved / "b.txt").string() + "'"), 0);
    manager->refreshAvailability();
    settle();
    EXPECT_EQ(item.statusText(), "deleted");
    ASSERT_TRUE(std::filesystem::exists(folder / "Trash" / "files" / "b.txt"));
    ASSERT_TRUE(std::filesystem::exists(folder / "Trash" / "info" / "b.txt.trashinfo"));
    // Restored as the file manager restores it (the trash:// view needs a desktop service).
    std::filesystem::rename(folder / "Trash" / "files" / "b.txt", saved / "b.txt");
    // The info entry goes too, as a restore leaves neither half of the trashed pair behind.
    std::filesystem::remove(folder / "Trash" / "info" / "b.txt.trashinfo");
    manager->refreshAvailability();
    settle();
    EXPECT_EQ(item.statusText(), "saved");
}

TEST_F(DownloadAvailabilityTest, AFileInsideATrashIsMissingAndAGrownOneUpdatesItsSize) {
    auto& item = savedFile("c.txt", "12");
    // The file grows from 2 to 7 bytes after the download ended, and both figures follow the disk.
    writeText(saved / "c.txt", "1234567");
    manager->refreshAvailability();
    settle();
    EXPECT_EQ(item.statistics.receivedBytes, 7);
    EXPECT_EQ(item.statistics.totalBytes, 7);

    std::filesystem::create_directories(folder / "Trash" / "files");
    // x.txt is never created, so the answer comes from the path alone; only the files folder
    // counts, not info.
    EXPECT_TRUE(isInTrash(folder / "Trash" / "files" / "x.txt", folder / "Trash"));
    EXPECT_FALSE(isInTrash(saved / "c.txt", folder / "Trash"));
    EXPECT_FALSE(isInTrash(folder / "Trash" / "info" / "x.trashinfo", folder / "Trash"));
}

TEST_F(DownloadAvailabilityTest, AResultForAnOutdatedDestinationIsDropped) {
    auto& item = savedFile("d.txt", "12");
    // Holding background work back leaves a gap between asking for the check and its result, in
    // which the destination can change.
    background.runsAtOnce = false;
    std::filesystem::remove(saved / "d.txt");
    manager->refreshAvailability();
    item.destination = saved / "elsewhere.txt";
    settle();
    // The check was asked about d.txt, which is gone, but the item now points at elsewhere.txt, so
    // the result must not mark it.
    EXPECT_FALSE(item.fileMissing);
    // One check at a time per item: the next pass starts a new one.
    manager->refreshAvailability();
    settle();
    // elsewhere.txt was never written, so a check of the current destination finds it missing.
    EXPECT_TRUE(item.fileMissing);
}
