/*
 * Checks that moveTransfer puts a finished transfer under its final name, or fails without losing
 * anything. Each test builds its own temporary folder, makes one move and then inspects both ends
 * of it. Comparing inode numbers tells a moved file from a copied one, which the text alone could
 * not.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "core/base/AtomicFile.h"
#include "core/downloads/DownloadFiles.h"
#include "support/DownloadFixture.h"
#include "support/TempDir.h"

using namespace mirl;
using namespace mirl::test;

namespace {

// lstat does not follow links, so a link left under the name would report its own inode and not
// its target's. A failed lookup gives 0.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A finished transfer reaches its name whatever holds it: nothing, the empty file that reserved
// it, an older file or a link; the transfer's own file is moved, never copied, and nothing is
// left beside it.
TEST(MoveTransferTest, TheTransfersFileTakesTheNameWhateverHeldIt) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
    };
    const std::vector<Case> cases = {
        {"nothing there", [](const TempDir&) {}},
        {"the empty reservation", [](const TempDir& folder) { writeText(folder / "saved" / "notes.txt", ""); }},
        {"an older file", [](const TempDir& folder) { writeText(folder / "saved" / "notes.txt", "older text"); }},
        {"a link to another file",
         [](const TempDir& folder) {
             // Writing through this link would overwrite elsewhere.txt, which is why its text is
             // checked after the move.
             std::filesystem::create_symlink(folder / "elsewhere.txt", folder / "saved" / "notes.txt");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        std::filesystem::create_directories(folder / "transfers");
        std::filesystem::create_directories(folder / "saved");
        writeText(folder / "elsewhere.txt", "kept");
        writeText(folder / "transfers" / "id", "downloaded bytes");
        // Taken before the move, since the source path no longer exists afterwards.
        const auto inode = inodeOf(folder / "transfers" / "id");
        c.prepare(folder);

        std::optional<std::string> leftover;
        moveTransfer(folder / "transfers" / "id", folder / "saved" / "notes.txt", &leftover);

        EXPECT_EQ(leftover, std::nullopt);
        EXPECT_EQ(fileText(folder / "saved" / "notes.txt"), "downloaded bytes");
        EXPECT_FALSE(std::filesystem::is_symlink(folder / "saved" / "notes.txt"));
        EXPECT_EQ(inodeOf(folder / "saved" / "notes.txt"), inode);
        EXPECT_TRUE(std::filesystem::is_empty(folder / "transfers"));
        // This also catches a helper file left next to the result.
        EXPECT_EQ(namesIn(folder / "saved"), std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(fileText(folder / "elsewhere.txt"), "kept");
    }
}

TEST(MoveTransferTest, AFolderUnderTheNameStaysAndTheTransferIsKept) {
    TempDir folder;
    // The folder is not empty, so replacing it would destroy inside.txt. The move must throw,
    // leaving the folder's content and the transfer's bytes where they were.
    std::filesystem::create_directories(folder / "saved" / "notes.txt");
    writeText(folder / "saved" / "notes.txt" / "inside.txt", "inside");
    writeText(folder / "id", "downloaded bytes");

    EXPECT_THROW(moveTransfer(folder / "id", folder / "saved" / "notes.txt"), FileError);

    EXPECT_EQ(fileText(folder / "id"), "downloaded bytes");
    EXPECT_EQ(fileText(folder / "saved" / "notes.txt" / "inside.txt"), "inside");
}
