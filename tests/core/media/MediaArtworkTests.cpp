/*
 * Checks how artwork bytes become a small RGBA picture and how a loader fetches them over HTTPS.
 * The thumbnail tests feed fixtures and generated images straight to the decoder. The loader tests
 * run a loopback server whose handlers count requests. Transfers and decoding run off the test's
 * thread, and the result reaches its callback only when the test pumps the main queue, so each
 * check of a result comes after a wait on that queue.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>

#include "../sites/SiteFixtures.h"
#include "core/media/MediaArtwork.h"
#include "core/sites/IconFrames.h"
#include "support/HeldAnswers.h"
#include "support/HttpsLoopbackServer.h"
#include "support/ThreadPoolQueue.h"
#include "support/WaitingMainQueue.h"

#include "support/EncodedPictures.h"

using namespace mirl;

namespace {

using test::bigEndian;
using test::encodedPicture;
using test::rotatedJpeg;

using test::pngChunk;

// A PNG of `width` × `height` grown to exactly `size` bytes by a comment before its end.
std::string paddedPng(int width, int height, std::size_t size) {
    // `size` must exceed the plain picture by at least 20 bytes: 12 for the chunk's length, type
    // and checksum, and 8 for the keyword with its zero byte. With less, the unsigned subtractions
    // wrap round to a huge length.
    auto png = encodedPicture(width, height);
    const std::string end = pngChunk("IEND", "");
    const std::size_t body = size - png.size() - 12;
    // The chunk goes in just before IEND, which ends a PNG, so the padding is part of the file
    // proper and not trailing data.
    png.insert(png.size() - end.size(),
               pngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(body - 8, 'x')));
    return png;
}

// A valid PNG header declaring `width` × `height` over a little data.
std::string declaredPng(std::uint32_t width, std::uint32_t height) {
    // The length is passed explicitly because the literal holds zero bytes, and a string built
    // from the bare pointer would stop at the first one.
    std::string ihdr = bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", std::string(64, '\x01')) + pngChunk("IEND", "");
}

}  // namespace

TEST(MediaArtworkThumbnail, ReadsTheCommonRasterFormatsOnly) {
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="red"/></svg>)";
    // An empty `size` means the bytes must be refused; otherwise it is the size of the thumbnail,
    // not of the source.
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<PixelSize> size;
    };
    // The longer side comes down to 128 and the shape is kept, so 4096 square gives 128 square,
    // while a 30 × 30 picture is not enlarged. The two padded PNGs sit on either side of the byte
    // limit: 1,000,000 is still read, one more is not. The declared sizes come in files of a few
    // hundred bytes at most, far below that limit.
    const Case cases[] = {
        {"gif", test::fixture("red.gif"), PixelSize{40, 20}},
        {"jpeg", test::fixture("red.jpg"), PixelSize{40, 20}},
        {"webp", test::fixture("red.webp"), PixelSize{40, 20}},
        {"png scaled to 128", test::fixture("wide.png"), PixelSize{128, 64}},
        {"upright by its orientation tag", rotatedJpeg(40, 20), PixelSize{20, 40}},
        {"4096 square", encodedPicture(4096, 4096), PixelSize{128, 128}},
        {"1,000,000 bytes", paddedPng(30, 30, 1'000'000), PixelSize{30, 30}},
        {"1,000,001 bytes", paddedPng(30, 30, 1'000'001), std::nullopt},
        {"bmp", test::fixture("red.bmp"), std::nullopt},
        {"icon file", test::fixture("three-sizes.ico"), std::nullopt},
        {"svg", svg, std::nullopt},
        {"empty", "", std::nullopt},
        {"20000 × 10 declared", declaredPng(20000, 10), std::nullopt},
        {"16384 square declared", declaredPng(16384, 16384), std::nullopt},
        {"cut short", test::fixture("wide.png").substr(0, 150), std::nullopt},
    };
    for (const auto& c : cases) {
        auto image = mediaArtworkThumbnail(c.bytes);
        // This has to be an ASSERT: it ends the test on a mismatch, so the dereference of `c.size`
        // below is reached only when both hold a value.
        ASSERT_EQ(image.has_value(), c.size.has_value()) << c.name;
        if (!image) continue;
        EXPECT_EQ((PixelSize{image->width, image->height}), *c.size) << c.name;
        // Four bytes a pixel with no padding between rows: 128 × 64 needs 32,768 bytes.
        EXPECT_EQ(image->rgba.size(), static_cast<std::size_t>(image->width) * image->height * 4) << c.name;
    }
}

// The limit cases mean something only if the helpers hit their sizes exactly, so this checks the
// generated bytes apart from the thumbnail code.
TEST(MediaArtworkThumbnail, SizesOfTheTestFixturesAreWhatTheTableSays) {
    EXPECT_EQ(paddedPng(30, 30, 1'000'000).size(), 1'000'000u);
    EXPECT_EQ(declaredPixelSize(declaredPng(20000, 10)), (PixelSize{20000, 10}));
}

namespace {

// The handlers capture `this`, so the object has to stay where it was built. They run on the
// server's threads while the test reads the count, hence the atomic. Every route is registered
// before the server starts.
struct ArtworkServer {
    test::HttpsLoopbackServer server;
    std::atomic<int> requests{0};
    test::HeldAnswers held;
    std::string picture = test::fixture("wide.png");

    ArtworkServer() {
        server.server.Get("/art.png", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content(picture, "image/png");
        });
        server.server.Get("/big.png", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            // One byte over the size the decoder still accepts, and otherwise a valid picture, so
            // size alone is the ground for refusing it.
            response.set_content(paddedPng(30, 30, 1'000'001), "image/png");
        });
        server.server.Get("/held.png", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            // The request is counted first and then blocks here until the test releases it, which
            // keeps a transfer open for as long as the test needs.
            held.holder()();
            response.set_content(picture, "image/png");
        });
        server.server.Get("/missing.png", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.status = 404;
        });
        server.start();
    }

    // The artist is fixed, so tests make identities differ by path or title.
    MediaArtworkIdentity identity(const std::string& path, const std::string& title = "song") {
        return {Url::parse(server.url(path)), title, "artist"};
    }
};

}  // namespace

TEST(MediaArtworkLoader, DownloadsAndDecodesOncePerIdentity) {
    ArtworkServer art;
    test::WaitingMainQueue queue;
    test::ThreadPoolQueue background(2);
    // The loader is built from the queue and the pool, so it is declared after them and destroyed
    // before them.
    MediaArtworkLoader loader(queue, background);

    // Two layers of emptiness: the outer optional tells whether the callback has run, the inner
    // reference whether it brought a picture. A failure is a callback with an empty reference, not
    // a missing callback.
    std::optional<IconImageRef> shown;
    ASSERT_TRUE(loader.load(art.identity("/art.png"), [&](IconImageRef image) { shown = image; }));
    ASSERT_TRUE(queue.runUntil([&] { return shown.has_value(); }));
    ASSERT_TRUE(*shown);
    EXPECT_EQ((*shown)->width, 128);
    EXPECT_EQ((*shown)->height, 64);

    // The same address, title and artist load nothing again; another title does.
    EXPECT_FALSE(loader.load(art.identity("/art.png"), [&](IconImageRef) { ADD_FAILURE(); }));
    EXPECT_EQ(art.requests.load(), 1);
    // Without the reset the old result would satisfy the next wait at once, before the second load
    // had finished.
    shown.reset();
    ASSERT_TRUE(
        loader.load(art.identity("/art.png", "next song"), [&](IconImageRef image) { shown = image; }));
    ASSERT_TRUE(queue.runUntil([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
    // The title belongs to the identity, so a new one sends a second request even though the
    // address is the same.
    EXPECT_EQ(art.requests.load(), 2);
}

TEST(MediaArtworkLoader, FailuresGiveNoPicture) {
    ArtworkServer art;
    test::WaitingMainQueue queue;
    test::ThreadPoolQueue background(2);
    MediaArtworkLoader loader(queue, background);

    // One loader serves both paths; they are different identities, so the second load starts
    // although the first one failed.
    for (const char* path : {"/big.png", "/missing.png"}) {
        std::optional<IconImageRef> shown;
        ASSERT_TRUE(loader.load(art.identity(path), [&](IconImageRef image) { shown = image; })) << path;
        // The callback writes to a variable of this loop pass, so it has to run before the pass
        // ends.
        ASSERT_TRUE(queue.runUntil([&] { return shown.has_value(); })) << path;
        EXPECT_FALSE(*shown) << path;
    }
    // Plain http, user information and no address are never asked for.
    const int asked = art.requests.load();
    auto http = Url::parse("http://" + art.server.host() + "/art.png");
    auto user = Url::parse("https://me@" + art.server.host() + "/art.png");
    // Each of these is refused by the return value alone: `load` gives false, the callback stays
    // silent and the server's count does not move. The new title keeps them from being taken for a
    // repeat of the load before.
    for (const auto& url : {http, user, std::optional<Url>()}) {
        EXPECT_FALSE(loader.load({url, "other", "artist"}, [&](IconImageRef) { ADD_FAILURE(); }));
    }
    EXPECT_EQ(art.requests.load(), asked);
}

TEST(MediaArtworkLoader, ANewerIdentityOrTheLoadersEndDropsAnOlderLoad) {
    ArtworkServer art;
    test::WaitingMainQueue queue;
    test::ThreadPoolQueue background(2);
    // Declared outside the block so that it outlives the loader whose callback writes to it.
    std::optional<IconImageRef> shown;
    {
        MediaArtworkLoader loader(queue, background);
        ASSERT_TRUE(
            loader.load(art.identity("/held.png"), [&](IconImageRef) { ADD_FAILURE() << "superseded"; }));
        // Waits until the first request has reached its handler, so the second load replaces a
        // transfer that is truly under way and not one that has yet to start.
        art.held.waitFor(1);
        ASSERT_TRUE(loader.load(art.identity("/art.png"), [&](IconImageRef image) { shown = image; }));
        // Released only after the newer load has begun, so the old answer arrives late and must be
        // dropped without its callback.
        art.held.release();
        ASSERT_TRUE(queue.runUntil([&] { return shown.has_value(); }));
        EXPECT_TRUE(*shown);

        // The block ends right after this load starts, which destroys the loader with its work
        // unfinished.
        ASSERT_TRUE(
            loader.load(art.identity("/art.png", "gone"), [&](IconImageRef) { ADD_FAILURE() << "ended"; }));
    }
    // Whatever the ended loader's transfer and decoding still post finds no one.
    while (queue.pending() > 0) queue.runNext();
}
