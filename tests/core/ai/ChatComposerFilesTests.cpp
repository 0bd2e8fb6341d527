#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/ai/ChatComposerFiles.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

std::string fileURI(const std::filesystem::path& path) { return "file://" + path.string(); }

// A composer's files on their own, outside any chat: read on the worker, refusals in `error`, a
// stop or a clear drops what is still being read.
TEST(ChatComposerFiles, FilesAreReadOnTheWorkerAndTheirRefusalsAndStopsLeaveWhatWasAttached) {
    test::TempDir folder;
    for (const char* name : {"a.txt", "b.md", "c.txt"}) std::ofstream(folder / name) << "notes about otters";
    test::ManualBackgroundQueue background;
    test::ManualClock clock;
    test::ManualMainQueue main{clock};
    sigc::signal<void()> changed;
    int announced = 0;
    changed.connect([&] { ++announced; });
    ChatComposerFiles files(changed);
    const auto load = backgroundFileLoad(background, main);

    files.drop({fileURI(folder / "a.txt"), fileURI(folder / "b.md")}, load, false);
    EXPECT_TRUE(files.importing.get());
    EXPECT_GT(announced, 0);
    // A second read waits for the first.
    files.import({fileURI(folder / "c.txt")}, load, false);
    main.runUntilIdle();
    EXPECT_TRUE(files.empty());
    background.runAll();
    main.runUntilIdle();
    ASSERT_EQ(files.documents->size(), 2u);
    EXPECT_EQ(files.documents.get()[1].name, "b.md");
    EXPECT_FALSE(files.importing.get());
    EXPECT_EQ(files.count(), 2u);

    struct Case {
        std::vector<std::string> uris;
        const char* error;
    };
    const Case refusals[] = {
        {{fileURI(folder / "c.txt"), fileURI(folder / "c.txt"), fileURI(folder / "c.txt")},
         "attach up to 4 files."},
        {{fileURI(folder / "missing.txt")}, "each attachment must be a regular file no larger than 10 MB."},
        {{}, "this drop doesn\u2019t contain a readable file."},
    };
    for (const auto& c : refusals) {
        files.import(c.uris, load, false);
        background.runAll();
        main.runUntilIdle();
        EXPECT_EQ(files.error.get().value_or(""), c.error);
        EXPECT_EQ(files.documents->size(), 2u) << c.error;
        EXPECT_FALSE(files.importing.get());
    }
    // More than a question takes are refused before any is read.
    files.drop({"file:///1", "file:///2", "file:///3", "file:///4", "file:///5"}, load, false);
    EXPECT_EQ(files.error.get().value_or(""), "attach up to 4 files.");
    EXPECT_FALSE(files.importing.get());
    EXPECT_EQ(background.runAll(), 0u);

    // A new read clears the last refusal; a stop drops its result.
    files.import({fileURI(folder / "c.txt")}, load, false);
    EXPECT_FALSE(files.error.get());
    files.cancel();
    EXPECT_FALSE(files.importing.get());
    background.runAll();
    main.runUntilIdle();
    EXPECT_EQ(files.documents->size(), 2u);

    files.remove(files.documents.get()[0].id);
    ASSERT_EQ(files.documents->size(), 1u);
    EXPECT_EQ(files.documents.get()[0].name, "b.md");
    files.import({fileURI(folder / "c.txt")}, load, false);
    files.clear();
    background.runAll();
    main.runUntilIdle();
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(files.importing.get());
}

// The composer may go while its files are read: the answer finds nobody and changes nothing.
TEST(ChatComposerFiles, AReadThatEndsAfterItsComposerWentIsDropped) {
    test::TempDir folder;
    std::ofstream(folder / "a.txt") << "notes";
    test::ManualBackgroundQueue background;
    test::ManualClock clock;
    test::ManualMainQueue main{clock};
    sigc::signal<void()> changed;
    {
        ChatComposerFiles files(changed);
        files.import({fileURI(folder / "a.txt")}, backgroundFileLoad(background, main), false);
    }
    background.runAll();
    main.runUntilIdle();
    SUCCEED();
}

}  // namespace
}  // namespace mirl
