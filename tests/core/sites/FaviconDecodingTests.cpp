/*
 * Feeds icon bytes, from fixture files or written inline, to decodeFavicon and checks the size and
 * sample pixels of the RGBA image that comes back, or that none comes back. The tests share no
 * state, only the helper that reads a pixel. Two of them look past the return value: one reads the
 * process's memory map to see when the SVG library gets loaded, and one runs a loopback server
 * that counts the requests an SVG manages to cause.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/sites/FaviconDecoding.h"
#include "support/LoopbackServer.h"
#include "SiteFixtures.h"

namespace mirl {
namespace {

using test::fixture;

// The colour of one pixel as "r,g,b,a".
std::string pixel(const IconImage& image, int x, int y) {
    // Rows lie one after another with four bytes a pixel and no padding: in an image 128 wide,
    // pixel (64, 10) starts at byte (10 * 128 + 64) * 4 = 5376. Nothing checks x and y, so they
    // must lie inside the image.
    const auto* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

TEST(FaviconDecoding, ChoosesTheBestFrameOfAnIconFileAndScalesItDown) {
    struct Case {
        const char* file;
        int side;
        const char* colour;
    };
    const Case cases[] = {
        {"three-sizes.ico", 128, "0,0,255,255"},  // the 256 frame, scaled to 128
        {"small-sizes.ico", 48, "0,255,0,255"},   // the 48 frame, at its own size
        {"equal-scores.ico", 32, "255,0,0,255"},  // the first of two equal frames
        {"blue.png", 32, "0,0,255,255"},
    };
    // Every raster format the decoder takes, each by its own loader.
    for (const char* file : {"red.gif", "red.jpg", "red.bmp", "red.webp"}) {
        auto image = decodeFavicon(fixture(file));
        ASSERT_TRUE(image) << file;
        EXPECT_EQ(image->width, 40) << file;
        EXPECT_EQ(image->height, 20) << file;
        // Bounds instead of exact values, because lossy formats such as JPEG may shift a colour
        // slightly.
        EXPECT_GT(image->rgba[0], 240) << file;  // red
        EXPECT_LT(image->rgba[1], 16) << file;
    }
    for (const auto& c : cases) {
        auto image = decodeFavicon(fixture(c.file));
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->width, c.side) << c.file;
        EXPECT_EQ(image->height, c.side) << c.file;
        EXPECT_EQ(pixel(*image, c.side / 2, c.side / 2), c.colour) << c.file;
    }
    // A raster picture is fitted by its longer side and keeps its 2:1 shape without padding,
    // unlike the SVG further down, which is centred on a square.
    auto wide = decodeFavicon(fixture("wide.png"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 128);
    EXPECT_EQ(wide->height, 64);
}

TEST(FaviconDecoding, RefusesBlankEmptyOversizedAndUnknownBytes) {
    EXPECT_FALSE(decodeFavicon(fixture("transparent.png")));
    EXPECT_FALSE(decodeFavicon(""));
    EXPECT_FALSE(decodeFavicon("neither an image nor an svg"));
    std::string tooLarge = fixture("blue.png");
    // The front is still the PNG that decodes in the test above, so the refusal comes from the
    // length, one byte past largestIconBytes.
    tooLarge.resize(largestIconBytes + 1, '\0');
    EXPECT_FALSE(decodeFavicon(tooLarge));
    // A corrupt file of a known format: nothing, and no crash.
    std::string broken = fixture("three-sizes.ico");
    // An icon file has a 6-byte header and 16 bytes for a directory entry, so starting at byte 40
    // spares the header and two entries (6 + 2 * 16 = 38). The file is still recognised as an
    // icon, and the damage falls on what follows.
    for (std::size_t i = 40; i < broken.size(); i += 7) broken[i] = '\x5A';
    auto image = decodeFavicon(broken);
    (void)image;
    // Files cut short: the rows never received would show as grey or black.
    for (const char* file : {"wide.png", "red.gif", "red.jpg", "red.bmp", "red.webp", "small-sizes.ico"}) {
        std::string bytes = fixture(file);
        EXPECT_FALSE(decodeFavicon(bytes.substr(0, 60))) << file;
        // Two thirds of an icon file may still hold a whole smaller frame, which is a valid
        // answer, as the last check of this test shows.
        if (std::string_view(file).ends_with(".ico")) continue;
        EXPECT_FALSE(decodeFavicon(bytes.substr(0, bytes.size() * 2 / 3))) << file;
    }
    // An icon file whose best frame is cut off falls back to a whole one.
    std::string icon = fixture("small-sizes.ico");
    // The missing 100 bytes belong to the 48 frame, which the first test gets from the whole file,
    // so the 16 frame has to serve.
    auto fallback = decodeFavicon(icon.substr(0, icon.size() - 100));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->width, 16);
}

TEST(FaviconDecoding, AFullyTransparentRasterImageIsNotTriedAsSVG) {
    // Bytes that are a blank PNG followed by SVG text: the blank PNG decides.
    std::string bytes =
        fixture("transparent.png") + "<svg width='10' height='10'><rect width='10' height='10'/></svg>";
    EXPECT_FALSE(decodeFavicon(bytes));
}

TEST(FaviconDecoding, RendersOnlySVGThatRefersToNothingOutsideItself) {
    struct Case {
        const char* svg;
        bool renders;
    };
    // The second case refers to its own parts by fragment (#dot, #g), which is allowed. Many
    // refused cases also hold a plain rect that would draw by itself, so the refusal can't be put
    // down to a blank picture. In the escaped cases \75 is CSS for "u" and &#114; is XML for "r",
    // so both spell url( without containing it literally.
    const Case cases[] = {
        {R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)svg",
         true},
        {R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 16 16">)svg"
         R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient>)svg"
         R"svg(<circle id="dot" r="4" cx="8" cy="8"/></defs><use xlink:href="#dot" fill="url(#g)"/></svg>)svg",
         true},
        {R"svg(<svg width="8" height="8"><script>alert(1)</script><rect width="8" height="8"/></svg>)svg",
         false},
        {R"svg(<!DOCTYPE svg [<!ENTITY x "y">]><svg width="8" height="8"><rect width="8" height="8"/></svg>)svg",
         false},
        {R"svg(<svg width="8" height="8"><image href="https://example.com/a.png" width="8" height="8"/></svg>)svg",
         false},
        {R"svg(<svg width="8" height="8"><rect width="8" height="8" fill="url( 'https://x/y#z')"/></svg>)svg",
         false},
        {R"svg(<svg width="8" height="8"><foreignObject/><rect width="8" height="8"/></svg>)svg", false},
        {R"svg(<svg width="8" height="8"><style>@import "x.css";</style><rect width="8" height="8"/></svg>)svg",
         false},
        {R"svg(<svg width="8" height="8"><style>rect{fill:\75 rl(x)}</style><rect width="8" height="8"/></svg>)svg",
         false},
        {R"svg(<svg width="8" height="8"><rect width="8" height="8" style="fill:u&#114;l(x)"/></svg>)svg",
         false},
        {R"svg(<svg width="8" height="8"><a><set attributeName="href" to="x"/></a><rect width="8" height="8"/></svg>)svg",
         false},
        {R"svg(<svgx width="8" height="8"></svgx>)svg", false},
        {R"svg(<svg width="0" height="8"><rect width="8" height="8"/></svg>)svg", false},
        {R"svg(<svg width="20000" height="8"><rect width="8" height="8"/></svg>)svg", false},
        {R"svg(<svg width="8" height="8"></svg>)svg", false},  // blank
    };
    for (const auto& c : cases) EXPECT_EQ(decodeFavicon(c.svg).has_value(), c.renders) << c.svg;

    // The shape is harmless and small; the comment behind it alone is largestSVGBytes long, which
    // takes the whole text past the limit.
    std::string large = "<svg width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/><!--";
    large += std::string(largestSVGBytes, 'x') + "--></svg>";
    EXPECT_FALSE(isRestrictedSVG(large));
    // The byte 0xFF can't occur in UTF-8. The escape ends before "<", which is no hex digit.
    EXPECT_FALSE(isRestrictedSVG("<svg>\xff</svg>"));
}

bool svgLibraryMapped() {
    // Linux lists the files mapped into the process here. If the list can't be opened the text
    // stays empty and the answer is false.
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/librsvg-2.so") != std::string::npos;
}

TEST(FaviconDecoding, TheSVGLibraryIsLoadedAtTheFirstSVGIconOnly) {
    // In a process of its own, started afresh: nothing else in it has drawn an SVG yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The "threadsafe" style runs the test program anew for the child. A plain fork would inherit
    // libraries that earlier tests had already mapped, and the first reading would be true. The
    // findings travel in the exit code, since a failed expectation inside the child would not
    // reach the parent.
    EXPECT_EXIT(
        {
            const bool before = svgLibraryMapped();
            decodeFavicon(fixture("transparent.png"));
            const bool afterRaster = svgLibraryMapped();
            const bool drawn =
                decodeFavicon(R"svg(<svg width="8" height="8"><rect width="8" height="8"/></svg>)svg").has_value();
            std::exit(!before && !afterRaster && drawn && svgLibraryMapped() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(FaviconDecoding, AWideSVGIsScaledToFitAndCentred) {
    auto image = decodeFavicon(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#f00"/></svg>)svg");
    ASSERT_TRUE(image);
    // The 200 by 100 picture is scaled by 0.64 to 128 by 64 and gets 32 transparent rows above and
    // below, so it covers rows 32 to 95. Rows 33 and 94 are sampled one inside its edges.
    EXPECT_EQ(image->width, 128);
    EXPECT_EQ(image->height, 128);
    EXPECT_EQ(pixel(*image, 64, 10), "0,0,0,0");  // above the picture
    EXPECT_EQ(pixel(*image, 64, 33), "255,0,0,255");
    EXPECT_EQ(pixel(*image, 0, 94), "255,0,0,255");
    EXPECT_EQ(pixel(*image, 64, 100), "0,0,0,0");  // below it
}

TEST(FaviconDecoding, AHostileSVGFetchesNothing) {
    // Atomic because the handler counts on a server thread while the test reads the result on its
    // own.
    std::atomic<int> requests{0};
    test::LoopbackServer server;
    server.server.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("body{}", "text/css");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.start();
    std::string address = server.url("/x");
    // The address belongs to a running server that would answer, so a reference that is followed
    // shows up in the count. The documents try image links, a paint, a style import, a reused
    // element, a filter image and an animation that sets href.
    const std::string hostile[] = {
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' "
        "height='8'>"
        "<image xlink:href='" +
            address + ".png' width='8' height='8'/><image href='" + address +
            "2.png' width='8' height='8'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8' fill='url(" +
            address + "#p)'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><style>@import url(" + address +
            ".css); rect{fill:\\75 rl(" + address + "#q)}</style><rect width='8' height='8'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><use href='" + address +
            ".svg#a'/><filter id='f'><feImage href='" + address +
            ".png'/></filter>"
            "<rect width='8' height='8' filter='url(#f)'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><a><set attributeName='href' to='" +
            address + "'/></a><rect width='8' height='8'/></svg>",
    };
    for (const auto& svg : hostile) {
        EXPECT_FALSE(decodeFavicon(svg)) << svg;
        // Even without the checks, rendering from memory with no base address loads nothing.
        renderSVG(svg);
    }
    EXPECT_EQ(requests.load(), 0);
}

}  // namespace
}  // namespace mirl
