#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/base/GLibHandle.h"
#include "core/ai/tab/TabChatCaptureService.h"
#include "core/ai/tab/TabChatTargets.h"
#include "gui/page/ShellPageFixture.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

struct Outcome {
    bool finished = false;
    std::optional<TabChatCapture> capture;
    std::string failure;
};

// The screenshot a chat takes of its tab, on real WebKit in a real window.
class TabCaptureTest : public test::ShellPageTest {
protected:
    TabCaptureTest() {
        pages_["/page"] =
            "<html><head><title>page</title></head><body style='background:#102030'>a page</body></html>";
        // No background of its own: what shows through is transparent.
        pages_["/clear"] =
            "<html><head><title>clear</title><style>html,body{background:transparent}</style></head>"
            "<body></body></html>";
    }

    Outcome capture(BrowserTab& tab, const TabChatTarget& target,
                    const std::function<void()>& meanwhile = {}) {
        Outcome outcome;
        captureChatTab(tab, target, queue, clock,
                       [&](std::optional<TabChatCapture> made, std::exception_ptr error) {
                           outcome.finished = true;
                           outcome.capture = std::move(made);
                           if (error) try {
                                   std::rethrow_exception(error);
                               } catch (const std::exception& e) {
                                   outcome.failure = e.what();
                               }
                       });
        if (meanwhile) meanwhile();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return outcome.finished; }, 60));
        return outcome;
    }

    // The JPEG's size and the colour of its middle pixel.
    struct Picture {
        int width = 0, height = 0;
        int red = 0, green = 0, blue = 0;
    };
    static Picture decode(const Bytes& jpeg) {
        auto loader = GObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("jpeg", nullptr));
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(jpeg.value.data()),
                                jpeg.value.size(), nullptr);
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
        Picture picture;
        if (!image) return picture;
        picture.width = gdk_pixbuf_get_width(image);
        picture.height = gdk_pixbuf_get_height(image);
        const guchar* pixel = gdk_pixbuf_get_pixels(image) +
                              (picture.height / 2) * gdk_pixbuf_get_rowstride(image) +
                              (picture.width / 2) * gdk_pixbuf_get_n_channels(image);
        picture.red = pixel[0];
        picture.green = pixel[1];
        picture.blue = pixel[2];
        return picture;
    }
};

TEST_F(TabCaptureTest, TheVisibleViewportBecomesAJpegOfItsSize) {
    auto tab = openPage("/page", "page");
    auto target = tabChatTarget(*tab);
    ASSERT_TRUE(target);
    auto outcome = capture(*tab, *target);
    ASSERT_TRUE(outcome.capture) << outcome.failure;
    auto* view = static_cast<WebKitPage*>(tab->existingWebView().get());
    auto expected = chatCapturePixelSize(view->viewWidth(), view->viewHeight());
    EXPECT_EQ(outcome.capture->width, expected.width);
    EXPECT_EQ(outcome.capture->height, expected.height);
    EXPECT_EQ(outcome.capture->title, "page");
    EXPECT_EQ(outcome.capture->target, *target);
    auto picture = decode(outcome.capture->jpeg);
    EXPECT_EQ(picture.width, expected.width);
    EXPECT_EQ(picture.height, expected.height);
    EXPECT_NEAR(picture.red, 0x10, 12);
    EXPECT_NEAR(picture.green, 0x20, 12);
    EXPECT_NEAR(picture.blue, 0x30, 12);
}

TEST_F(TabCaptureTest, ATransparentPageComesOutWhite) {
    auto tab = openPage("/clear", "clear");
    auto outcome = capture(*tab, *tabChatTarget(*tab));
    ASSERT_TRUE(outcome.capture) << outcome.failure;
    auto picture = decode(outcome.capture->jpeg);
    EXPECT_GE(picture.red, 245);
    EXPECT_GE(picture.green, 245);
    EXPECT_GE(picture.blue, 245);
}

TEST_F(TabCaptureTest, APageThatChangesOrIsNoLongerShownIsNotCaptured) {
    auto tab = openPage("/page", "page");
    auto target = *tabChatTarget(*tab);
    // A navigation while the snapshot is taken, even to the same address, is another page.
    auto during = capture(*tab, target, [&] { tab->load(*Url::parse(server.url("/page"))); });
    EXPECT_FALSE(during.capture);
    EXPECT_EQ(during.failure, captureChangedText);
    ASSERT_TRUE(test::waitForPage(*tab, "page"));

    // The old target names a page that is gone; another selected tab hides this one.
    EXPECT_EQ(capture(*tab, target).failure, captureNotReadyText);
    auto fresh = *tabChatTarget(*tab);
    openPage("/clear", "clear");
    EXPECT_EQ(capture(*tab, fresh).failure, captureNotReadyText);
}

}  // namespace
