#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// Sees every flush of this test program before the C library carries it out.
std::function<void(const struct stat&)>& flushWatcher() {
    static std::function<void(const struct stat&)> watcher;
    return watcher;
}

}  // namespace

extern "C" int fsync(int fd) {
    using Flush = int (*)(int);
    static const auto flush = reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat flushed {};
    if (flushWatcher() && ::fstat(fd, &flushed) == 0) flushWatcher()(flushed);
    return flush(fd);
}

TEST(AtomicFile, CreatesWithTheRequestedModeAndReplacesWhole) {
    test::TempDir dir;
    auto file = dir / "a.json";
    struct Case {
        mode_t mode;
        const char* bytes;
    };
    for (const Case& c : {Case{0600, "one"}, Case{0644, "two, longer"}, Case{0600, ""}}) {
        writeFileAtomically(file, c.bytes, c.mode);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode);
        EXPECT_EQ(readFile(file), c.bytes);
    }
}

// A file written from pieces holds them one after the other: none, empty ones, more pieces than
// one gathered write takes, and pieces larger than the system takes at once.
TEST(AtomicFile, PiecesAreWrittenInOrderAsOneFile) {
    test::TempDir dir;
    auto file = dir / "pieces.json";
    std::vector<std::string> many;
    for (int n = 0; n < 3000; ++n) many.push_back(std::to_string(n) + ",");
    const std::string large(3 << 20, 'x');
    struct Case {
        std::vector<std::string> pieces;
    };
    for (const Case& c : {Case{{}}, Case{{"", "[", "", "1", "]"}}, Case{many}, Case{{"{", large, "}", large}}}) {
        std::vector<std::string_view> parts(c.pieces.begin(), c.pieces.end());
        std::string joined;
        for (const auto& piece : c.pieces) joined += piece;
        writeFileAtomically(file, parts, 0600);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(readFile(file), joined);
    }
}

TEST(AtomicFile, ReadingAMissingFileSaysSo) {
    test::TempDir dir;
    try {
        readFile(dir / "missing");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
}

// A file's bytes read once are the file's, whether small enough to copy or large enough to map,
// and stay the same when the file is replaced while they are read.
TEST(AtomicFile, FileBytesHoldTheWholeFileThroughAReplacement) {
    test::TempDir dir;
    auto file = dir / "history.json";
    std::string large;
    for (int n = 0; large.size() < (1 << 20) + 3; ++n) large += std::to_string(n) + ",";
    for (const std::string& bytes : {std::string(), std::string("small"), std::string("nul\0inside", 11), large}) {
        writeFileAtomically(file, bytes, 0600);
        FileBytes read(file);
        writeFileAtomically(file, "replaced", 0600);
        EXPECT_EQ(read.text(), bytes);
    }
    try {
        FileBytes missing(dir / "missing");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
}

TEST(AtomicFile, SetAsideKeepsACopyBesideTheOriginal) {
    test::TempDir dir;
    auto file = dir / "session.json";
    writeFileAtomically(file, "{broken", 0600);
    auto copy = setAside(file, "session-unreadable-", ".json");
    EXPECT_EQ(copy.parent_path(), dir.path());
    auto name = copy.filename().string();
    EXPECT_EQ(name.rfind("session-unreadable-", 0), 0u);
    EXPECT_EQ(name.size(), std::string("session-unreadable-").size() + 36 + 5);
    EXPECT_EQ(readFile(copy), "{broken");
    EXPECT_EQ(readFile(file), "{broken");
}

TEST(AtomicFile, MakeDirectoryTightensAnExistingFolder) {
    test::TempDir dir;
    auto folder = dir / "x" / "mirl";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    makeDirectory(folder, 0700);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(AtomicFile, OnlyOldTemporariesOfInterruptedWritesAreRemoved) {
    test::TempDir dir;
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {".session.json.aZ09xY", true, true},
        {".defaults.json.QWERTY", true, true},
        {".session.json.aZ09xY2", true, false},   // not what a write leaves
        {".session.json.aZ09x", true, false},
        {".session.json.aZ-9xY", true, false},
        {"session.json.aZ09xY", true, false},
        {"..json.aZ09xY", true, false},
        {".notes.txt.aZ09xY", true, false},
        {".browsing-time.json.abcdef", false, false},  // a write may be running right now
        {"session.json", true, false},
    };
    for (const auto& c : cases) {
        writeFileAtomically(dir / c.name, "{", 0600);
        if (c.old) std::filesystem::last_write_time(dir / c.name, old);
    }
    // Only regular files go; a folder or a link with such a name is not ours.
    std::filesystem::create_directory(dir / ".folder.json.abcdef");
    std::filesystem::last_write_time(dir / ".folder.json.abcdef", old);
    std::filesystem::create_symlink(dir / "session.json", dir / ".link.json.abcdef");

    EXPECT_EQ(removeStaleTemporaries(dir.path(), std::chrono::minutes(10)), 2u);
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir / ".folder.json.abcdef"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ".link.json.abcdef"));
    EXPECT_EQ(removeStaleTemporaries(dir / "missing", std::chrono::minutes(10)), 0u);
}

// The rename is what makes a write whole, and it lives in the folder: the folder is flushed after
// it, or a power cut may leave the old file although the write returned.
TEST(AtomicFile, TheFolderIsFlushedAfterTheRename) {
    test::TempDir dir;
    auto file = dir / "session.json";
    writeFileAtomically(file, "old", 0600);
    struct stat folder {};
    ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
    std::vector<std::string> flushes;
    flushWatcher() = [&](const struct stat& flushed) {
        if (S_ISREG(flushed.st_mode)) flushes.push_back("file");
        if (S_ISDIR(flushed.st_mode) && flushed.st_ino == folder.st_ino && flushed.st_dev == folder.st_dev)
            flushes.push_back("folder holding “" + readFile(file) + "”");
    };
    writeFileAtomically(file, "new", 0600);
    flushWatcher() = nullptr;
    EXPECT_EQ(flushes, (std::vector<std::string>{"file", "folder holding “new”"}));
}

// A linked file (a dotfile manager's, one kept on another disk) gets the new contents, and the
// link stays a link; nothing is left beside the link.
TEST(AtomicFile, ALinkIsWrittenThroughToItsTarget) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "kept" / "deeper");
    auto target = dir / "kept" / "deeper" / "session.json";
    writeFileAtomically(target, "old", 0644);
    struct Case {
        const char* name;
        std::filesystem::path pointsTo;
    };
    const Case cases[] = {
        {"relative.json", "../kept/deeper/session.json"},
        {"absolute.json", target},
        {"chained.json", "relative.json"},
    };
    for (const auto& c : cases) {
        auto link = dir / "data" / c.name;
        std::filesystem::create_symlink(c.pointsTo, link);
        writeFileAtomically(link, std::string("through ") + c.name, 0600);
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name;
        EXPECT_EQ(std::filesystem::read_symlink(link), c.pointsTo) << c.name;
        EXPECT_EQ(readFile(target), std::string("through ") + c.name);
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"relative.json", "absolute.json", "chained.json"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "kept" / "deeper"),
                            std::filesystem::directory_iterator()),
              1);

    // A link to a file not made yet makes it; a loop of links is refused, touching nothing.
    std::filesystem::create_symlink("later.json", dir / "data" / "early.json");
    writeFileAtomically(dir / "data" / "early.json", "made", 0600);
    EXPECT_EQ(readFile(dir / "data" / "later.json"), "made");
    std::filesystem::create_symlink("loop-b.json", dir / "data" / "loop-a.json");
    std::filesystem::create_symlink("loop-a.json", dir / "data" / "loop-b.json");
    try {
        writeFileAtomically(dir / "data" / "loop-a.json", "never", 0600);
        ADD_FAILURE() << "a loop of links was written";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), ELOOP);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "data" / "loop-a.json"));
}
