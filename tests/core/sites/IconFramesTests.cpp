#include <gtest/gtest.h>

#include <string>

#include "core/base/AtomicFile.h"
#include "core/sites/IconFrames.h"
#include "SiteFixtures.h"

namespace mirl {
namespace {

using test::fixture;

TEST(IconFrames, ReadsFormatsAndDeclaredSizesFromHeaders) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        ImageFormat format;
        std::optional<PixelSize> size;
    };
    const Case cases[] = {
        {fixture("wide.png"), ImageFormat::png, PixelSize{200, 100}},
        {"GIF89a\x10\x00\x20\x00"s, ImageFormat::gif, PixelSize{16, 32}},
        // BMP: file header, then a 40-byte header with a negative (top-down) height.
        {"BM"s + std::string(12, '\0') + "\x28\0\0\0\x30\0\0\0\xF0\xFF\xFF\xFF"s, ImageFormat::bmp,
         PixelSize{48, 16}},
        // JPEG: an APP0 segment, then a baseline frame of 640 × 480.
        {"\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x0B\x08\x01\xE0\x02\x80"s, ImageFormat::jpeg,
         PixelSize{640, 480}},
        {"\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xDA"s, ImageFormat::jpeg,
         std::nullopt},  // scan before any frame
        // WebP lossless: 14-bit sizes minus one.
        {"RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F\x0F\xC0\x03\x00"s + std::string(8, '\0'), ImageFormat::webp,
         PixelSize{16, 16}},
        {"RIFF\0\0\0\0WEBPVP8X\0\0\0\0\0\0\0\0\xFF\x00\x00\x7F\x00\x00"s + std::string(4, '\0'),
         ImageFormat::webp, PixelSize{256, 128}},
        {fixture("three-sizes.ico"), ImageFormat::ico, std::nullopt},  // frames have their own sizes
        {"<svg xmlns='http://www.w3.org/2000/svg'/>", ImageFormat::unknown, std::nullopt},
        {"\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR"s, ImageFormat::png, std::nullopt},  // cut short
        {"", ImageFormat::unknown, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniffImageFormat(c.bytes), c.format) << c.bytes.substr(0, 12);
        EXPECT_EQ(declaredPixelSize(c.bytes), c.size) << c.bytes.substr(0, 12);
    }
}

TEST(IconFrames, ReadsTheIconDirectoryAndItsFramesOwnSizes) {
    std::string bytes = fixture("three-sizes.ico");
    auto frames = readIcoDirectory(bytes);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ((*frames)[0]->size, (PixelSize{16, 16}));  // a bitmap: its height counts the mask too
    EXPECT_FALSE((*frames)[0]->png);
    EXPECT_EQ((*frames)[2]->size, (PixelSize{256, 256}));  // a PNG frame: its own header
    EXPECT_TRUE((*frames)[2]->png);

    // A frame whose bytes run past the end is unusable; the others stay.
    std::string cut = bytes.substr(0, bytes.size() - 10);
    frames = readIcoDirectory(cut);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_TRUE((*frames)[1]);
    EXPECT_FALSE((*frames)[2]);
    // A directory cut short lists the entries it holds.
    frames = readIcoDirectory(bytes.substr(0, 6 + 16 + 8));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->size(), 1u);
    EXPECT_FALSE(readIcoDirectory("\0\0\1\0\0\0"));  // no frames: not an icon file
}

TEST(IconFrames, ChoosesTheFirstUsableFrameWithTheHighestScore) {
    using Sizes = std::vector<std::optional<PixelSize>>;
    struct Case {
        const char* name;
        Sizes frames;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"largest counts as 128", {PixelSize{16, 16}, PixelSize{32, 32}, PixelSize{256, 256}}, 2},
        {"48 beats 16", {PixelSize{16, 16}, PixelSize{48, 48}}, 1},
        {"equal scores keep the first", {PixelSize{32, 32}, PixelSize{32, 32}}, 0},
        {"above 128 all score alike", {PixelSize{128, 128}, PixelSize{256, 256}}, 0},
        {"the smaller side scores", {PixelSize{256, 16}, PixelSize{24, 24}}, 1},
        {"unreadable frames are skipped", {std::nullopt, PixelSize{16, 16}}, 1},
        {"zero sides are unusable", {PixelSize{0, 16}, PixelSize{16, 0}}, std::nullopt},
        {"16,384 is the largest side", {PixelSize{16'385, 16}, PixelSize{16'384, 1}}, 1},
        {"too many pixels", {PixelSize{16'384, 16'384}, PixelSize{8, 8}}, 1},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseIconFrame(c.frames), c.chosen) << c.name;

    Sizes many(40, PixelSize{16, 16});
    many[35] = PixelSize{64, 64};  // beyond the first 32 frames
    EXPECT_EQ(chooseIconFrame(many), 0u);
}

TEST(IconFrames, ThumbnailsKeepProportionsWithin128Pixels) {
    const std::pair<PixelSize, PixelSize> cases[] = {
        {{256, 256}, {128, 128}}, {{200, 100}, {128, 64}}, {{100, 300}, {43, 128}},
        {{48, 48}, {48, 48}},     {{1000, 1}, {128, 1}},
    };
    for (const auto& [size, thumbnail] : cases) EXPECT_EQ(thumbnailSize(size), thumbnail) << size.width;
}

}  // namespace
}  // namespace mirl
