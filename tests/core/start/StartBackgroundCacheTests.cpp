/*
 * Follows a start page background from a file to a shown picture: size rules, reading up to a byte
 * limit, decoding with scaling and turning, a cache shared by pages, a loader that shows only its
 * latest request, and import into the data folder. The cache works across a main queue and a
 * background queue, both run by hand through settle(), so a test decides when decoding happens.
 * Small pictures are generated as they are needed, and broken or oversized ones are built byte by
 * byte or by stretching a file.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "core/base/AtomicFile.h"
#include "core/start/StartBackgroundCache.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

#include "support/EncodedPictures.h"

using namespace mirl;

namespace {

using test::bigEndian;
using test::encodedPicture;
using test::rotatedJpeg;

using test::pngChunk;

// A valid PNG header declaring a picture far larger than any we decode, with a little data.
std::string hugeDeclaredPng(std::uint32_t side) {
    // The length is given because the text holds zero bytes, at the first of which a plain C
    // string would end.
    std::string ihdr = bigEndian(side) + bigEndian(side) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", std::string(64, '\x01')) + pngChunk("IEND", "");
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The stream closes when the function returns, so the file is complete before a caller resizes
    // or reads it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

TEST(StartBackgroundPictures, SizeRules) {
    // Two limits apply, both inclusive: 16384 for a side, and 67'108'864 pixels in all, which is
    // 16384 × 4096 and also 8192 × 8192. A picture of 8193 × 8193 breaks the second, one of 16385
    // × 10 only the first.
    EXPECT_TRUE(acceptableStartBackgroundSize(16384, 4096));
    EXPECT_FALSE(acceptableStartBackgroundSize(16385, 10));
    EXPECT_FALSE(acceptableStartBackgroundSize(8193, 8193));
    EXPECT_TRUE(acceptableStartBackgroundSize(8192, 8192));
    EXPECT_FALSE(acceptableStartBackgroundSize(0, 10));
    // The longer side is brought down to 4096 and the other follows: 3000 × 4096 / 6000 = 2048. A
    // smaller picture is not enlarged.
    EXPECT_EQ(startBackgroundDecodedSize(6000, 3000), (std::pair<int, int>{4096, 2048}));
    EXPECT_EQ(startBackgroundDecodedSize(800, 600), (std::pair<int, int>{800, 600}));
}

TEST(StartBackgroundPictures, PreparationScalesTurnsAndRefuses) {
    auto wide = prepareStartBackground(encodedPicture(6000, 300));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 4096);
    // 300 × 4096 / 6000 = 204.8, rounded to 205.
    EXPECT_EQ(wide->height, 205);

    auto turned = prepareStartBackground(rotatedJpeg(40, 20));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 20) << "orientation 6 stands the picture up";
    EXPECT_EQ(turned->height, 40);

    // The file is tiny, so only the size it declares, far over the limit for a side, can get it
    // refused.
    EXPECT_FALSE(prepareStartBackground(hugeDeclaredPng(100000)));
    EXPECT_FALSE(prepareStartBackground("this is not a picture"));
    EXPECT_FALSE(prepareStartBackground(""));
}

TEST(StartBackgroundPictures, FilesAreReadUpToTheLimit) {
    test::TempDir dir;
    auto path = dir.path() / "big.png";
    writeBytes(path, "x");
    // Stretching a one-byte file reaches the limit without writing that much. The result is no
    // picture, but reading checks only the length, and a file of exactly the limit passes.
    std::filesystem::resize_file(path, startBackgroundFileLimit);
    auto read = readStartBackgroundFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), startBackgroundFileLimit);
    std::filesystem::resize_file(path, startBackgroundFileLimit + 1);
    EXPECT_FALSE(readStartBackgroundFile(path));
    EXPECT_FALSE(readStartBackgroundFile(dir.path() / "missing.png"));
    writeBytes(dir.path() / "empty.png", "");
    EXPECT_FALSE(readStartBackgroundFile(dir.path() / "empty.png"));
}

class StartBackgroundCacheTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ManualClock clock;
    test::ManualMainQueue mainQueue{clock};
    test::ManualBackgroundQueue background;
    // Built from both queues, so it is declared after them.
    StartBackgroundCache cache{mainQueue, background};

    std::filesystem::path picture(const std::string& name, int width = 64, int height = 48) {
        auto path = dir.path() / name;
        writeBytes(path, encodedPicture(width, height));
        return path;
    }
    // Main queue work can hand out background jobs, whose answers come back to the main queue, so
    // the two take turns. The loop ends when a background pass runs nothing; the main queue was
    // emptied just before, so no work is left on either.
    void settle() {
        do mainQueue.runUntilIdle();
        while (background.runAll() > 0);
    }
};

TEST_F(StartBackgroundCacheTest, TwoPagesAskingForOnePictureDecodeItOnce) {
    auto path = picture("a.png");
    std::shared_ptr<const StartBackgroundPicture> first, second;
    cache.request(path, [&](auto picture) { first = picture; });
    // Asked before anything has run, so this request meets the first one still in progress and has
    // to share its result.
    cache.request(path, [&](auto picture) { second = picture; });
    settle();
    EXPECT_EQ(cache.preparations(), 1u);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    std::shared_ptr<const StartBackgroundPicture> third;
    cache.request(path, [&](auto picture) { third = picture; });
    EXPECT_EQ(third, first) << "a cached picture answers at once";
    EXPECT_EQ(cache.preparations(), 1u);
}

TEST_F(StartBackgroundCacheTest, TheCacheKeepsThreePictures) {
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(picture("p" + std::to_string(i) + ".png"));
        cache.request(paths.back(), [](auto) {});
        // Settling in each pass finishes the pictures in order, so the fourth pushes out the
        // first.
        settle();
    }
    EXPECT_FALSE(cache.cached(paths[0]));
    EXPECT_TRUE(cache.cached(paths[3]));
    // Starts as a real picture, so that the null below proves the callback was called with null
    // and not left uncalled.
    std::shared_ptr<const StartBackgroundPicture> missing = std::make_shared<StartBackgroundPicture>();
    cache.request(dir.path() / "gone.png", [&](auto picture) { missing = picture; });
    settle();
    EXPECT_FALSE(missing);
}

TEST_F(StartBackgroundCacheTest, ALateLoadOfThePreviousPictureIsNeverShown) {
    auto a = picture("a.png", 10, 10);
    auto b = picture("b.png", 20, 20);
    StartBackgroundLoader loader(cache);
    int changes = 0;
    loader.load(a, [&] { ++changes; });
    // The second load replaces the first before either has an answer. Its own answer is the only
    // one that counts, hence one change and a width of 20.
    loader.load(b, [&] { ++changes; });
    EXPECT_FALSE(loader.picture());
    // Both decodes run; the first one's answer arrives first.
    settle();
    ASSERT_TRUE(loader.picture());
    EXPECT_EQ(loader.picture()->width, 20);
    EXPECT_EQ(changes, 1);
    // Loading nothing clears the picture at once, without running a queue.
    loader.load(std::nullopt, nullptr);
    EXPECT_FALSE(loader.picture());
}

TEST_F(StartBackgroundCacheTest, ImportCopiesAPictureUnderANewName) {
    auto data = dir.path() / "data";
    auto source = picture("photo.png");
    auto name = importStartBackground(source, data);
    // The new name is an upper-case UUID with the extension of the source file.
    EXPECT_TRUE(std::regex_match(
        name, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png")))
        << name;
    EXPECT_EQ(readFile(data / "Backgrounds" / name), readFile(source));
    struct stat folder {
    }, file{};
    ASSERT_EQ(::stat((data / "Backgrounds").c_str(), &folder), 0);
    ASSERT_EQ(::stat((data / "Backgrounds" / name).c_str(), &file), 0);
    // The mask leaves only the permission bits: the folder and the copy are open to their owner
    // alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    auto bare = dir.path() / "photo";
    std::filesystem::copy_file(source, bare);
    auto bareName = importStartBackground(bare, data);
    EXPECT_EQ(bareName.back(), '.');
    // 36 characters of UUID and the dot, which stays even when the source has no extension.
    EXPECT_EQ(bareName.size(), 37u);

    auto text = dir.path() / "notes.png";
    writeBytes(text, "not a picture at all");
    try {
        importStartBackground(text, data);
        FAIL() << "a file that is no picture was imported";
    } catch (const StartBackgroundImportError& error) {
        EXPECT_NE(std::string(error.what()).find("notes.png"), std::string::npos) << error.what();
    }
    auto huge = dir.path() / "huge.png";
    writeBytes(huge, hugeDeclaredPng(100000));
    EXPECT_THROW(importStartBackground(huge, data), StartBackgroundImportError);
    auto large = dir.path() / "large.png";
    writeBytes(large, encodedPicture(8, 8));
    // The content begins as a valid small picture, so the length is what gets the file refused.
    std::filesystem::resize_file(large, startBackgroundFileLimit + 1);
    try {
        importStartBackground(large, data);
        FAIL() << "an oversized file was imported";
    } catch (const StartBackgroundImportError& error) {
        EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(data / "Backgrounds"))
        ++files;
    // The two are the copies of "photo.png" and of "photo"; the three refused files left no
    // partial copy behind.
    EXPECT_EQ(files, 2u) << "a refused import writes nothing";
}
