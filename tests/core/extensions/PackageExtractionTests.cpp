/*
 * Checks that CRXVerifier::extract either unpacks a whole ZIP archive into a new folder or throws
 * and leaves nothing behind. Archives come from zipArchive, with sizes, checksums and modes that
 * can be set to lie, or from a CRX packed by Chromium whose headers are then altered byte by byte.
 * A test extracts into a path below a fresh TempDir, so an empty TempDir afterwards proves that
 * neither the destination nor a temporary neighbour remains. Failures are compared by message,
 * which tells at which stage an archive was turned down.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "ExtensionTestFiles.h"
#include "core/extensions/CRXVerifier.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Shared by the checks on names, links, duplicates and the number of entries; the size limit has a
// text of its own.
const char* const unsafe = "Unsafe ZIP path, link, duplicate, or extraction limit.";
// A minimal manifest of 47 bytes, added wherever a missing manifest would otherwise be the reason
// to fail. Its size enters the 1 GB sum below.
const ZipEntry manifest{"manifest.json", R"({"name":"x","version":"1","manifest_version":3})"};

// Turns the outcome into text, so success and failure can both be compared. An exception not
// derived from std::exception passes through and fails the test.
std::string extractFailure(const std::string& zip, const fs::path& destination) {
    try {
        CRXVerifier::extract(zip, destination);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// Lists files and folders by relative path. Sorting is needed because the order of directory
// iteration is unspecified.
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(item.path(), folder));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PackageExtraction, UnpacksFilesAndFoldersPrivately) {
    TempDir staging;
    auto destination = staging / "staging-1";
    // Every seventh byte takes a letter from a cycle, so the content isn't one uniform run in
    // which misplaced data could go unseen.
    std::string big(100'000, 'b');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    // "js/deep/b.js" has no folder entries before it, so its parents must be created on the way.
    // "images/" is a folder with nothing in it, and the doubled slash in "a//c.js" must collapse
    // to "a/c.js".
    CRXVerifier::extract(
        zipArchive(
            {{"js/deep/b.js", big}, {"images/", ""}, manifest, {"a//c.js", "c", false}, {"empty.txt", ""}}),
        destination);
    EXPECT_EQ(treeOf(destination), (std::vector<std::string>{"a", "a/c.js", "empty.txt", "images", "js",
                                                             "js/deep", "js/deep/b.js", "manifest.json"}));
    EXPECT_EQ(fileContents(destination / "js/deep/b.js"), big);
    EXPECT_EQ(fileContents(destination / "a/c.js"), "c");
    // Only the owner gets access: 0700 for folders and 0600 for files. "js/deep" is included
    // because it was created as a parent, without an entry of its own.
    for (auto [path, mode] : {std::pair{destination, 0700},
                              {destination / "js/deep", 0700},
                              {destination / "images", 0700},
                              {destination / "manifest.json", 0600},
                              {destination / "js/deep/b.js", 0600}}) {
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type bits, which st_mode carries beside the permissions.
        EXPECT_EQ(info.st_mode & 0777, static_cast<unsigned>(mode)) << path;
    }
}

TEST(PackageExtraction, RefusesHostileArchivesBeforeWritingAnything) {
    // ZIP entries can carry a Unix mode; this one marks the entry as a symbolic link whose data is
    // the target.
    const std::uint32_t link = S_IFLNK | 0777;
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        const char* text;
    };
    // A path with ".." is refused even where it would stay inside, as "a/../b" does. Twins are
    // names that some file systems treat as one: they differ in case, or spell é as one character
    // or as e plus an accent. The NUL name needs an explicit length, or the string would end at
    // "a". The last case declares 600,000,000 + 400,000,000 + 47 bytes, 47 over the limit, though
    // hardly any data is present.
    const Case cases[] = {
        {"parent escape", {manifest, {"../x", "x"}}, unsafe},
        {"parent inside", {manifest, {"a/../b", "x"}}, unsafe},
        {"current folder", {{"./manifest.json", "{}"}}, unsafe},
        {"absolute", {manifest, {"/etc/x", "x"}}, unsafe},
        {"backslash", {manifest, {"a\\..\\x", "x"}}, unsafe},
        {"NUL", {manifest, {std::string("a\0b", 3), "x"}}, unsafe},
        {"link", {manifest, {"l", "/etc/passwd", false, {}, {}, link}}, unsafe},
        {"link folder", {{"d/", "", false, {}, {}, link}, manifest}, unsafe},
        {"case twins", {manifest, {"README.md", "1"}, {"readme.md", "2"}}, unsafe},
        {"NFC and NFD twins", {manifest, {"caf\xC3\xA9.txt", "1"}, {"cafe\xCC\x81.txt", "2"}}, unsafe},
        {"folder beside file", {manifest, {"images/", ""}, {"images", "x"}}, unsafe},
        {"over 1 GB declared",
         {manifest, {"a", "x", true, 600'000'000}, {"b", "x", true, 400'000'000}},
         "This extension exceeds mirl's 1 GB extracted size limit."},
    };
    for (const auto& c : cases) {
        TempDir staging;
        EXPECT_EQ(extractFailure(zipArchive(c.entries), staging / "out"), c.text) << c.name;
        // These faults show in the names and declared values, so the destination must not even
        // have been created.
        EXPECT_TRUE(fs::is_empty(staging.path())) << c.name;
    }
}

TEST(PackageExtraction, RefusesTheEntryAfterTwentyThousand) {
    std::vector<ZipEntry> entries{manifest};
    // The manifest and f/1 to f/19999 make exactly 20,000 entries, the most that is accepted. One
    // more is added further down.
    for (int i = 1; i < 20'000; ++i) entries.push_back({"f/" + std::to_string(i), "", false});
    TempDir staging;
    CRXVerifier::extract(zipArchive(entries), staging / "ok");
    EXPECT_TRUE(fs::exists(staging / "ok/f/19999"));
    entries.push_back({"f/20000", "", false});
    EXPECT_EQ(extractFailure(zipArchive(entries), staging / "out"), unsafe);
    EXPECT_FALSE(fs::exists(staging / "out"));
}

TEST(PackageExtraction, WriteFailuresLeaveNoDestination) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        const char* text;
    };
    // These archives pass the checks made up front and fail later. With 600,000,000 + 399,999,953
    // + 47 the declared sum is exactly 1,000,000,000, which the limit allows, so the text must be
    // the one about the size mismatch. A manifest inside "ext/" doesn't count as one at the root,
    // and "a" can't be both a file and the parent of "a/b".
    const Case cases[] = {
        {"more than declared",
         {manifest, {"a.js", std::string(40'000, 'a'), true, 100}},
         "ZIP data exceeds its declared size."},
        {"stored, more than declared",
         {manifest, {"a.js", std::string(40'000, 'a'), false, 100}},
         "ZIP data exceeds its declared size."},
        {"bad CRC", {manifest, {"a.js", "alert(1)", true, {}, 0x1234}}, "ZIP checksum or size mismatch."},
        {"bad CRC, stored",
         {manifest, {"a.js", "alert(1)", false, {}, 0x1234}},
         "ZIP checksum or size mismatch."},
        {"fewer than declared", {manifest, {"a.js", "alert(1)", true, 50}}, "ZIP checksum or size mismatch."},
        {"exactly 1 GB declared",
         {manifest, {"a", "x", true, 600'000'000}, {"b", "x", true, 400'000'000 - manifest.data.size()}},
         "ZIP checksum or size mismatch."},
        {"no manifest at the top",
         {{"ext/manifest.json", "{}"}, {"ext/a.js", "a"}},
         "No manifest at the extension root."},
        {"file where a folder goes",
         {manifest, {"a", "x"}, {"a/b", "y"}},
         "The file “b” couldn’t be opened."},
    };
    for (const auto& c : cases) {
        TempDir staging;
        std::string text = extractFailure(zipArchive(c.entries), staging / "out");
        // Only the beginning is compared, so a message may go on with further detail after the
        // expected text.
        EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text) << c.name;
        EXPECT_TRUE(fs::is_empty(staging.path())) << c.name;
    }
}

TEST(PackageExtraction, KeepsAnExistingDestinationAndPassesOnReaderErrors) {
    TempDir staging;
    fs::create_directory(staging / "out");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // extraction is tried.
    std::ofstream(staging / "out/keep") << "kept";
    std::string zip = zipArchive({manifest});
    EXPECT_EQ(extractFailure(zip, staging / "out"), "Invalid extraction destination or package size.");
    EXPECT_EQ(fileContents(staging / "out/keep"), "kept");
    // The link's target doesn't exist, so a check that follows links would report the path as
    // free. The link itself must count as an existing destination.
    fs::create_symlink(staging / "elsewhere", staging / "dangling");
    EXPECT_EQ(extractFailure(zip, staging / "dangling"), "Invalid extraction destination or package size.");

    // The ZIP reader's own message is passed on unchanged, and a failed open creates no folder.
    EXPECT_EQ(extractFailure("not a zip at all, just text", staging / "x"), "Not a zip archive");
    EXPECT_FALSE(fs::exists(staging / "x"));
}

const fs::path chromiumFixtures = MIRL_TESTS_DIR "/core/extensions/fixtures";

// Overwrites bytes in place with the lowest byte first, so the archive keeps its length and later
// offsets stay valid. For example, 999 in 8 bytes becomes E7 03 and six zeros. The range must lie
// within the string.
void putLittle(std::string& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Chromium's packer writes a ZIP64 extra field and "version needed" 4.5 in each local header,
// neither in the central directory.
TEST(PackageExtraction, UnpacksWhatChromiumsPackerWrote) {
    auto verified = CRXVerifier::verify(fileContents(chromiumFixtures / "chromium-packed.crx"), {}, false);
    ASSERT_EQ(verified.zip.substr(0, 4), "PK\x03\x04");
    // The version field has two bytes, so the mask removes the flags that follow it. ZIP writes
    // version 4.5 as 45.
    EXPECT_EQ(CRXVerifier::readUInt32LE(verified.zip, 4) & 0xFFFF, 45u);
    TempDir staging;
    CRXVerifier::extract(verified.zip, staging / "out");
    auto source = chromiumFixtures / "chromium-packed";
    EXPECT_EQ(treeOf(staging / "out"), treeOf(source));
    for (const char* file : {"manifest.json", "js/background.js", "_locales/en/messages.json"})
        EXPECT_EQ(fileContents(staging / "out" / file), fileContents(source / file)) << file;
}

TEST(PackageExtraction, RefusesLocalHeadersThatDisagreeWithTheDirectory) {
    const std::string zip =
        CRXVerifier::verify(fileContents(chromiumFixtures / "chromium-packed.crx"), {}, false).zip;
    // Finds the first record of the central directory, which also marks where the entries' data
    // ends. The search for the second local header starts at 4 to pass over the signature of the
    // first.
    std::size_t directory = zip.find("PK\x01\x02");
    std::size_t second = zip.find("PK\x03\x04", 4);
    ASSERT_NE(directory, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    struct Case {
        const char* name;
        std::function<void(std::string&)> tamper;
    };
    // Local header fields used here: method at 8, checksum at 14, compressed size at 18, size at
    // 22, name at 30. The first name has 13 characters, so 30 + 12 is its last one. Clearing the
    // method claims stored data where the directory says otherwise.
    const Case cases[] = {
        {"another name in the local header", [](std::string& z) { z[30 + 12] = 'x'; }},
        {"another method in the local header", [](std::string& z) { putLittle(z, 8, 0, 2); }},
        {"another checksum in the local header", [](std::string& z) { z[14] ^= 1; }},
        {"another size in the ZIP64 extra field",
         [](std::string& z) {
             // A size of all ones sends the reader to the ZIP64 extra field. That field starts
             // after the 13-character name, and its first 4 bytes are its identifier and length,
             // so the 64-bit size follows them.
             putLittle(z, 22, 0xFFFFFFFF, 4);
             putLittle(z, 30 + 13 + 4, 999, 8);
         }},
        {"a local header missing", [](std::string& z) { z[0] = 'Q'; }},
        {"entries overlapping",
         [&](std::string& z) {
             // Both headers agree that the first entry's data runs into the second's header.
             putLittle(z, 18, second + 10, 4);
             // In a central directory record the compressed size is at 20.
             putLittle(z, directory + 20, second + 10, 4);
         }},
        {"data reaching into the directory",
         [&](std::string& z) {
             std::size_t last = z.rfind("PK\x03\x04", directory);
             std::size_t lastEntry = z.rfind("PK\x01\x02");
             // The distance is measured from the start of the last header, not of its data. Used
             // as the data's size, it runs past the start of the directory by the length of that
             // header.
             putLittle(z, last + 18, directory - last, 4);
             putLittle(z, lastEntry + 20, directory - last, 4);
         }},
    };
    for (const auto& c : cases) {
        // The shared archive stays untouched, so a change made by one case can't affect the next.
        std::string tampered = zip;
        c.tamper(tampered);
        TempDir staging;
        EXPECT_EQ(extractFailure(tampered, staging / "out"), "Zip archive inconsistent") << c.name;
        EXPECT_TRUE(fs::is_empty(staging.path())) << c.name;
    }
}

TEST(PackageExtraction, EntriesInAnyOrderMakeTheSameTree) {
    TempDir staging;
    // The file comes first and creates "a" and "a/b" implicitly. The folder entries that follow
    // must be accepted as the same folders, not refused as duplicates.
    CRXVerifier::extract(zipArchive({{"a/b/c.js", "c"}, {"a/", ""}, {"a/b/", ""}, manifest}),
                         staging / "one");
    CRXVerifier::extract(zipArchive({manifest, {"a/", ""}, {"a/b/", ""}, {"a/b/c.js", "c"}}),
                         staging / "two");
    EXPECT_EQ(treeOf(staging / "one"), treeOf(staging / "two"));
}

}  // namespace
}  // namespace mirl
