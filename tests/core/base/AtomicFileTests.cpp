#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/base/AtomicFile.h"
#include "support/TempDir.h"

using namespace mirl;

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

TEST(AtomicFile, ReadingAMissingFileSaysSo) {
    test::TempDir dir;
    try {
        readFile(dir / "missing");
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
