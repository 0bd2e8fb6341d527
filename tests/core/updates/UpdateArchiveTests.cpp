/*
 * Checks the rule for a single archive entry by itself, then the unpacking of whole archives. The
 * entry test feeds hand-written names and links to refusedArchiveEntry. The unpacking tests write
 * real tar files into temporary folders and pass them to unpackUpdateArchive, with "out" as the
 * target. Good archives are judged by what lands on disk, bad ones by the exception and by nothing
 * appearing outside the target.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/updates/UpdateArchive.h"
#include "support/TempDir.h"
#include "support/UpdateArchives.h"

using namespace mirl;

TEST(UpdateArchive, RefusesNamesAndLinksThatLeadOut) {
    using Kind = ArchiveEntryKind;
    struct Case {
        ArchiveEntry entry;
        bool refused;
    };
    // A symbolic link's target is counted from the folder holding the link: lib/current to
    // ../share/x lands on share/x and passes, while lib/escape to ../../x climbs one level above
    // the root. A hard link's target is counted from the archive's root, so bin/out to ../x is
    // refused although it would stay inside if counted from bin. Dots within a longer name, as in
    // a..b, are no parent step.
    const Case cases[] = {
        {{"bin/mirl", Kind::file}, false},
        {{"./bin/mirl", Kind::file}, false},
        {{"bin/", Kind::directory}, false},
        {{"./", Kind::directory}, false},
        {{"/etc/passwd", Kind::file}, true},
        {{"", Kind::file}, true},
        {{".", Kind::file}, true},
        {{"../mirl", Kind::file}, true},
        {{"bin/../../x", Kind::file}, true},
        {{"bin/..", Kind::directory}, true},
        {{"a..b/c", Kind::file}, false},
        {{"lib/libmirl.so", Kind::symbolicLink, "libmirl.so.2"}, false},
        {{"lib/current", Kind::symbolicLink, "../share/x"}, false},
        {{"lib/escape", Kind::symbolicLink, "../../x"}, true},
        {{"top", Kind::symbolicLink, ".."}, true},
        {{"top", Kind::symbolicLink, "a/../.."}, true},
        {{"lib/abs", Kind::symbolicLink, "/usr/lib/x"}, true},
        {{"lib/empty", Kind::symbolicLink, ""}, true},
        {{"bin/again", Kind::hardLink, "bin/mirl"}, false},
        {{"bin/out", Kind::hardLink, "../x"}, true},
        {{"bin/abs", Kind::hardLink, "/etc/shadow"}, true},
        {{"dev/null", Kind::other}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusedArchiveEntry(c.entry).has_value(), c.refused)
            << c.entry.name << " -> " << c.entry.linkTarget;
}

TEST(UpdateArchive, UnpacksACheckedCopyOfTheOfferedVersion) {
    test::TempDir folder;
    auto entries = test::installEntries("2.0", "#!/bin/sh\necho 2.0\n");
    // The fields are name, kind, contents, link target and mode.
    entries.push_back({"lib", ArchiveEntryKind::directory, "", "", 0755});
    entries.push_back({"lib/libmirl.so.2", ArchiveEntryKind::file, "library"});
    entries.push_back({"lib/libmirl.so", ArchiveEntryKind::symbolicLink, "", "libmirl.so.2"});
    // 04755 is 0755 plus the set-user-ID bit, which must not survive unpacking.
    entries.push_back({"bin/set-id", ArchiveEntryKind::file, "x", "", 04755});
    test::writeTar(folder / "update.tar.gz", entries);
    std::filesystem::create_directory(folder / "out");
    unpackUpdateArchive(folder / "update.tar.gz", folder / "out", "2.0");
    EXPECT_EQ(test::readFile(folder / "out" / "bin" / "mirl"), "#!/bin/sh\necho 2.0\n");
    // Reading through the link shows that it was made and that it resolves to its sibling.
    EXPECT_EQ(test::readFile(folder / "out" / "lib" / "libmirl.so"), "library");
    struct stat info {};
    // The mode bits mean something only if stat succeeded, hence an assertion that ends the test.
    ASSERT_EQ(::stat((folder / "out" / "bin" / "mirl").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    ASSERT_EQ(::stat((folder / "out" / "bin" / "set-id").c_str(), &info), 0);
    EXPECT_FALSE(info.st_mode & (S_ISUID | S_ISGID));
}

TEST(UpdateArchive, RefusesAnArchiveThatIsNotACleanCopyOfTheVersion) {
    using Kind = ArchiveEntryKind;
    struct Case {
        const char* name;
        std::vector<test::TarEntry> extra;
        // The version written into the archive. The version asked for stays 2.0, so 2.1 here makes
        // the mismatch.
        std::string version = "2.0";
        bool withProgram = true;
    };
    // In the last link case, sub/a to ../outside reads as "outside" within the target. But sub
    // points to ".", so the link would really be created at the top, and ../outside would then
    // lead beside the target folder.
    std::vector<Case> cases = {
        {"a name with ..", {{"../outside", Kind::file, "x"}}},
        {"an absolute name", {{"/tmp/outside", Kind::file, "x"}}},
        {"a link outward", {{"lib/out", Kind::symbolicLink, "", "../../outside"}}},
        {"an absolute link", {{"lib/out", Kind::symbolicLink, "", "/etc"}}},
        {"a name with .. after a link",
         {{"up", Kind::symbolicLink, "", "."}, {"up/../../outside", Kind::file, "x"}}},
        // Each link stays inside where it is written, but the second is written through the first.
        {"a link written through a link",
         {{"sub", Kind::symbolicLink, "", "."}, {"sub/a", Kind::symbolicLink, "", "../outside"}}},
        {"a fifo", {{"pipe", Kind::other}}},
        {"another version", {}, "2.1"},
        {"no program", {}, "2.0", false},
    };
    for (const auto& c : cases) {
        test::TempDir folder;
        auto entries = test::installEntries(c.version);
        // Relies on the program being the second of installEntries' entries, and must run before
        // the extra ones are added.
        if (!c.withProgram) entries.erase(entries.begin() + 1);
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        test::writeTar(folder / "update.tar.gz", entries);
        std::filesystem::create_directory(folder / "out");
        EXPECT_THROW(unpackUpdateArchive(folder / "update.tar.gz", folder / "out", "2.0"), UpdateInstallError)
            << c.name;
        // The relative escapes, such as ../outside, would land here, one level above "out".
        EXPECT_FALSE(std::filesystem::exists(folder / "outside")) << c.name;
        EXPECT_FALSE(std::filesystem::exists("/tmp/outside")) << c.name;
    }
    test::TempDir folder;
    test::writeTar(folder / "a.tar.gz", {});
    std::filesystem::create_directory(folder / "out");
    EXPECT_THROW(unpackUpdateArchive(folder / "missing.tar.gz", folder / "out", "2.0"), UpdateInstallError);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // unpacking reads them.
    std::ofstream(folder / "junk.tar.gz") << "not an archive at all";
    EXPECT_THROW(unpackUpdateArchive(folder / "junk.tar.gz", folder / "out", "2.0"), UpdateInstallError);
}
