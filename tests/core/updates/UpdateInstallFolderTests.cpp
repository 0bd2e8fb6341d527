/*
 * Checks whether the program may replace its own install folder or must leave updates to the
 * package manager. installFolderFacts collects facts about an executable for a user id, and
 * decideInstallFolder judges them. The first test feeds the judge hand-made facts; the second runs
 * both steps on a temporary folder that it changes bit by bit, so its checks depend on their
 * order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/updates/UpdateInstallFolder.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

using namespace mirl;

TEST(UpdateInstallFolder, OnlyAFolderMirlOwnsIsReplaced) {
    struct Case {
        const char* name;
        InstallFolderFacts facts;
        bool selfInstall;
    };
    auto facts = [](const char* executable, bool bin, bool marker, bool owned, bool writable) {
        return InstallFolderFacts{executable, bin, marker, owned, writable};
    };
    // The rows under /usr and the relative path have every flag true, so the path alone refuses
    // them.
    const Case cases[] = {
        {"marked, the user's, writable", facts("/home/ana/mirl/bin/mirl", true, true, true, true), true},
        {"no marker (the build tree)", facts("/home/ana/src/mirl/build/mirl", false, false, true, true),
         false},
        {"unmarked bin folder", facts("/home/ana/mirl/bin/mirl", true, false, true, true), false},
        {"under /usr even when marked", facts("/usr/bin/mirl", true, true, true, true), false},
        {"under /usr/local", facts("/usr/local/bin/mirl", true, true, true, true), false},
        {"read-only", facts("/opt/mirl/bin/mirl", true, true, true, false), false},
        {"another user's", facts("/opt/mirl/bin/mirl", true, true, false, true), false},
        {"relative path", facts("mirl/bin/mirl", true, true, true, true), false},
    };
    for (const auto& c : cases) {
        auto decision = decideInstallFolder(c.facts);
        EXPECT_EQ(decision.mode == UpdateInstallMode::selfInstall, c.selfInstall) << c.name;
        // A folder is given exactly when the mode is selfInstall.
        EXPECT_EQ(decision.folder.has_value(), c.selfInstall) << c.name;
    }
    // The folder to replace is the parent of bin, not bin itself.
    EXPECT_EQ(decideInstallFolder(cases[0].facts).folder, std::filesystem::path("/home/ana/mirl"));
}

TEST(UpdateInstallFolder, TheFactsComeFromTheFileSystem) {
    test::TempDir root;
    auto folder = root / "mirl";
    std::filesystem::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "mirl") << "#!/bin/sh\n";
    auto uid = static_cast<unsigned>(::getuid());

    EXPECT_EQ(decideInstallFolder(installFolderFacts(folder / "bin" / "mirl", uid)).mode,
              UpdateInstallMode::packageManager);
    // Opening the stream creates an empty file, so the marker counts by being there and not by its
    // content.
    std::ofstream(folder / "mirl-install").flush();
    auto marked = decideInstallFolder(installFolderFacts(folder / "bin" / "mirl", uid));
    EXPECT_EQ(marked.mode, UpdateInstallMode::selfInstall);
    EXPECT_EQ(marked.folder, std::filesystem::canonical(folder));
    // The folder belongs to uid, so asking for uid + 1 makes it another user's.
    EXPECT_EQ(decideInstallFolder(installFolderFacts(folder / "bin" / "mirl", uid + 1)).mode,
              UpdateInstallMode::packageManager);

    // A folder link named "bin" elsewhere doesn't make the program's own place.
    std::filesystem::create_directories(root / "other");
    // The link is resolved first, so the answer is the real program's folder and not "other",
    // where the link lies.
    std::filesystem::create_symlink(folder / "bin" / "mirl", root / "other" / "mirl");
    EXPECT_EQ(decideInstallFolder(installFolderFacts(root / "other" / "mirl", uid)).folder,
              std::filesystem::canonical(folder));

    // A folder its user can't write (root writes anywhere, so as an ordinary user).
    test::runUnprivileged(root.path(), [&] {
        // Read again here, because the user id inside this call can differ from the one captured
        // above.
        auto self = static_cast<unsigned>(::getuid());
        // Passing before the chmod shows that the lost write permission alone changes the answer
        // below.
        EXPECT_EQ(decideInstallFolder(installFolderFacts(folder / "bin" / "mirl", self)).mode,
                  UpdateInstallMode::selfInstall);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        EXPECT_EQ(decideInstallFolder(installFolderFacts(folder / "bin" / "mirl", self)).mode,
                  UpdateInstallMode::packageManager);
        // Write permission comes back so that the folder's entries can be removed afterwards.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    });
}
