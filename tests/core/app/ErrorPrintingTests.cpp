/*
 * Checks the plain messages given around a start: application errors printed to a stream, and the
 * text returned when the folders can't be made private. The first test begins with a broken
 * session file and follows the application's error through printErrors until the connection is
 * cut. The second prepares fresh folders, then tries one that belongs to another user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "SessionFixtures.h"
#include "core/app/ErrorPrinting.h"
#include "support/Unprivileged.h"

using namespace mirl;
using namespace mirl::test::fixtures;

TEST(ErrorPrinting, TheLoadErrorAndEachNewErrorReachStandardError) {
    Launch launch;
    // The JSON breaks off after a comma, so the error is set before printErrors is called. It must
    // print that existing error and not only later changes.
    launch.writeSession("{\"version\":2,");
    auto app = launch.start();
    std::ostringstream out;
    auto printing = printErrors(*app, out);
    EXPECT_EQ(out.str().rfind("mirl: The session couldn’t be restored. A backup was retained: ", 0), 0u) << out.str();

    out.str("");
    app->reportSaveFailure("disk full");
    app->reportSaveFailure("disk full");  // a repeated failure is printed once
    // Clearing the error is a change as well, but it has no text and adds no line.
    app->error = std::nullopt;
    EXPECT_EQ(out.str(), "mirl: The session couldn’t be saved: disk full\n");
    printing.disconnect();
    app->reportSaveFailure("later");
    EXPECT_EQ(out.str(), "mirl: The session couldn’t be saved: disk full\n");
}

TEST(ErrorPrinting, FoldersThatCantBeMadePrivateStopTheStartWithAPlainMessage) {
    test::TempDir home;
    AppPaths paths(home / "data", home / "cache", home / "config");
    EXPECT_EQ(prepareFolders(paths), std::nullopt);
    for (const auto& folder : {home / "data" / "mirl", home / "cache" / "mirl", home / "config" / "mirl"})
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << folder;

    // A data folder that belongs to someone else: here a link to a folder of root's.
    test::TempDir foreign;
    ASSERT_EQ(::chmod(foreign.path().c_str(), 0755), 0);
    // Root could change a folder of any owner, so the attempt must run as an ordinary user. If the
    // child gives up root's rights, the folder made above is foreign to it; otherwise the test has
    // no such rights and uses root's own "/".
    auto other = test::runsUnprivilegedInChild() ? foreign.path() : std::filesystem::path("/");
    test::TempDir mine;
    std::filesystem::create_directories(mine / "data");
    std::filesystem::create_directory_symlink(other, mine / "data" / "mirl");
    AppPaths taken(mine / "data", mine / "cache", mine / "config");
    test::runUnprivileged(mine.path(), [&] {
        auto failure = prepareFolders(taken);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, "mirl can’t start: couldn’t make “" + (mine / "data" / "mirl").string() +
                                "” private to you: it belongs to another user");
    });
    if (test::runsUnprivilegedInChild()) {
        // The link was followed to a folder of someone else, whose mode the failed attempt must
        // leave at 0755.
        EXPECT_EQ(std::filesystem::status(other).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(0755));
    }
}
