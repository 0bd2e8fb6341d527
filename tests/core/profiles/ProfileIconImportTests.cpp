/*
 * Runs the icon import on real files in a temporary folder and checks the PNG it returns or the
 * kind of error it throws. A file has to pass on its name, its size and its content, in that order
 * as far as the cases show. Raster pictures are fitted into 128 pixels, and SVG files must not
 * refer to anything outside themselves. A loopback server counts requests, to show that links in
 * an SVG are not fetched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "../sites/SiteFixtures.h"
#include "core/base/AtomicFile.h"
#include "core/profiles/ProfileIconImage.h"
#include "core/profiles/ProfileIconImport.h"
#include "core/sites/FaviconDecoding.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace mirl {
namespace icon_import_tests {

using Kind = ProfileIconImportError::Kind;

std::string profileFixture(const char* name) {
    // MIRL_TESTS_DIR must expand to a string literal, because it is joined to the next literal at
    // compile time.
    return readFile(std::string(MIRL_TESTS_DIR "/core/profiles/fixtures/") + name);
}

class IconImportTest : public ::testing::Test {
protected:
    test::TempDir folder;

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto path = folder / name;
        writeFileAtomically(path, bytes, 0600);
        return path;
    }
    // The kind of failure, or none when the import succeeds.
    std::optional<Kind> failure(const std::filesystem::path& path) {
        // Only the import's own error type is caught; any other exception leaves the helper and
        // fails the test.
        try {
            ProfileIconImport::importCustomIcon(path);
            return std::nullopt;
        } catch (const ProfileIconImportError& error) {
            return error.kind;
        }
    }
    static IconImage decoded(const Bytes& png) {
        auto image = decodeFavicon(png.value);
        // ASSERT_TRUE needs a function returning void, so this records the failure and goes on. An
        // empty image is returned then, and the callers' size checks fail without dereferencing
        // nothing.
        EXPECT_TRUE(image);
        return image.value_or(IconImage{});
    }
};

TEST_F(IconImportTest, Extensions) {
    const std::string png = test::fixture("blue.png");
    struct Case {
        const char* name;
        std::optional<Kind> failure;
    };
    // The content is a valid PNG in every row, so only the name decides. Letter case does not
    // matter and the last extension counts, which is why "icon.png.txt" is refused.
    const Case cases[] = {
        {"icon.png", std::nullopt}, {"ICON.PNG", std::nullopt}, {"icon.Png", std::nullopt},
        {"icon.jpg", Kind::corruptFile}, {"icon", Kind::corruptFile}, {"icon.png.txt", Kind::corruptFile},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(write(c.name, png)), c.failure) << c.name;
}

TEST_F(IconImportTest, SizeLimitsAreReadWithTheCap) {
    const std::string png = test::fixture("blue.png");
    std::string exact = png;
    // Zero bytes after the image's end do not disturb decoding, so the file can be padded to
    // exactly the cap. One more byte is then too large.
    exact.resize(ProfileIconImport::largestFileBytes, '\0');
    EXPECT_EQ(failure(write("exact.png", exact)), std::nullopt);
    EXPECT_EQ(failure(write("over.png", exact + '\0')), Kind::tooLarge);
    // An empty file shares its kind with an oversized one, while a missing file is a failure to
    // read.
    EXPECT_EQ(failure(write("empty.png", "")), Kind::tooLarge);
    EXPECT_EQ(failure(folder / "missing.png"), Kind::readFailed);
    // A folder or a pipe is no regular file; opening the pipe does not wait for a writer.
    std::filesystem::create_directory(folder / "folder.png");
    EXPECT_EQ(failure(folder / "folder.png"), Kind::tooLarge);
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(failure(folder / "pipe.png"), Kind::tooLarge);
    // A device that never ends is read no further than the cap.
    EXPECT_EQ(failure("/dev/zero"), Kind::corruptFile);
    // The bare device path above has no extension and fails as an unaccepted name does. The link
    // gives the same device an accepted name, so the result changes to tooLarge.
    std::filesystem::create_symlink("/dev/zero", folder / "zero.png");
    EXPECT_EQ(failure(folder / "zero.png"), Kind::tooLarge);
}

TEST_F(IconImportTest, RasterImagesAreFittedInto128Pixels) {
    // The longer side sets the scale: 1024 to 128 is one eighth, so 512 becomes 64.
    auto wide = ProfileIconImport::importCustomIcon(write("wide.png", profileFixture("wide-1024x512.png")));
    EXPECT_EQ(wide.value.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    auto image = decoded(wide);
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 64);
    // A small picture keeps its size.
    auto small = decoded(ProfileIconImport::importCustomIcon(write("small.png", test::fixture("blue.png"))));
    // Fitting only shrinks: 32 pixels stay 32.
    EXPECT_EQ(small.width, 32);
    EXPECT_EQ(failure(write("clear.png", test::fixture("transparent.png"))), Kind::corruptFile);
    EXPECT_EQ(failure(write("text.png", "not an image at all")), Kind::corruptFile);
}

TEST_F(IconImportTest, PicturesDeclaringHugeSizesAreRefusedForDisplayAndImport) {
    const std::string huge = profileFixture("declares-65535.png");
    // The file itself is small enough, so the refusals below must come from the size it declares
    // and not from its length in bytes.
    ASSERT_LE(huge.size(), largestProfileIconBytes);
    EXPECT_FALSE(profileIconImage(Bytes{huge}));
    EXPECT_EQ(failure(write("huge.png", huge)), Kind::corruptFile);
}

TEST_F(IconImportTest, SVGMustBeSelfContained) {
    test::LoopbackServer server;
    // Atomic because the handler may run on a server thread while the test reads the count.
    std::atomic<int> fetched = 0;
    server.server.Get("/outside.png", [&](const httplib::Request&, httplib::Response& response) {
        ++fetched;
        response.set_content(test::fixture("blue.png"), "image/png");
    });
    server.start();
    const std::string inner = R"(<rect width="10" height="10" fill="#3366cc"/>)";
    const std::string local = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 20 10">)"
                              R"(<defs><g id="r">)" + inner + R"(</g></defs><use xlink:href="#r"/></svg>)";
    auto stored = decoded(ProfileIconImport::importCustomIcon(write("local.svg", local)));
    // The view box is 20 by 10, yet the result is square: an SVG is drawn onto a 128 by 128
    // canvas, while raster pictures keep their proportions. The reference to "#r" stays within the
    // document and is allowed.
    EXPECT_EQ(stored.width, 128);
    EXPECT_EQ(stored.height, 128);

    // The relative links below point to a file that really exists beside the SVG, so a refusal
    // cannot come from a missing target.
    write("outside.png", test::fixture("blue.png"));
    // Four ways to reach outside: a relative image, an image on the server, a style import and a
    // url() fill. The last uses its own raw string delimiter, because its text contains a closing
    // parenthesis followed by a quote, which would end the plain form early.
    const std::string links[] = {
        R"(<svg xmlns="http://www.w3.org/2000/svg"><image href="outside.png" width="10" height="10"/></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg"><image href=")" + server.url("/outside.png") +
            R"(" width="10" height="10"/></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg"><style>@import "other.css";</style>)" + inner + "</svg>",
        R"svg(<svg xmlns="http://www.w3.org/2000/svg"><rect width="9" height="9" fill="url(outside.png)"/></svg>)svg",
    };
    for (const auto& svg : links) EXPECT_EQ(failure(write("link.svg", svg)), Kind::corruptFile) << svg;
    // The refusals alone would not show this, since a link could be fetched first and refused
    // afterwards.
    EXPECT_EQ(fetched, 0);

    // The SVG size limit of the decoder holds beneath the file limit.
    std::string padded = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">" + inner;
    const std::string end = "</svg>";
    // The filler is the limit minus the opening part and the end tag, so the text is exactly
    // largestSVGBytes long. Spaces between the elements keep it valid XML.
    padded += std::string(largestSVGBytes - padded.size() - end.size(), ' ') + end;
    EXPECT_EQ(failure(write("limit.svg", padded)), std::nullopt);
    // One more space goes in before the end tag, so the document stays well formed and only its
    // length can be the reason. The kind is corruptFile and not tooLarge, because the decoder
    // refuses it and not the cap on the file.
    padded.insert(padded.size() - end.size(), " ");
    EXPECT_EQ(failure(write("over.svg", padded)), Kind::corruptFile);
}

}  // namespace icon_import_tests
}  // namespace mirl
