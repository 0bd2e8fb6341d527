/*
 * Feeds HTML to a real WebKitOfflinePageReader and compares the text that comes out. The fixture's
 * read() turns the reader's callback into a plain return value by running the main loop until the
 * outcome arrives. A loopback server counts the requests a layout makes, so a test can show that
 * nothing was loaded. The last test puts PublicPageFetch in front of the same reader and queue, so
 * its page first comes over HTTPS from a local server.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/base/UrlValue.h"
#include "core/network/PublicPageFetch.h"
#include "platform/GLibMainQueue.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "web/WebKitContentRuleStore.h"
#include "web/WebKitOfflinePageReader.h"

namespace mirl {
namespace {

class OfflinePageReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Anything the layout asks for would arrive here.
        assets.server.Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& response) {
            // The pattern matches any path, so a GET for a stylesheet, an image or a background
            // all raise the same count.
            ++assetRequests;
            response.set_content("body{}", "text/css");
        });
        assets.start();
    }

    // Failures come back as text instead of an exception: "no answer" when the wait ran out,
    // "failed: ..." when value() threw. Neither is empty, so a failure can't pass for a page that
    // has no text, and a failed comparison prints the cause.
    std::string read(const std::string& html) {
        std::optional<AssetResult> result;
        auto reading = reader.readHTML(html, [&](AssetResult outcome) { result = std::move(outcome); });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
        if (!result) return "no answer";
        try {
            return result->value();
        } catch (const std::exception& error) {
            return std::string("failed: ") + error.what();
        }
    }

    test::TempDir folder;
    // The reader is built from the queue and the rules, so both are declared before it: members
    // are constructed in this order and destroyed in reverse.
    GLibMainQueue queue;
    WebKitContentRuleStore rules{folder / "rules"};
    // The layout is waited for as the program waits, without its one-second bound: a loaded
    // machine may take longer to start a web process.
    WebKitOfflinePageReader reader{queue, rules, 1'000'000};
    test::LoopbackServer assets;
    // Atomic because httplib runs its handlers on threads of its own, while the test reads the
    // count on the main thread.
    std::atomic<int> assetRequests{0};
};

TEST_F(OfflinePageReaderTest, ReadsTheTextWithoutRunningOrLoadingAnything) {
    // Three addresses point at the counting server, each by a different route: a linked
    // stylesheet, an image and a background in a style attribute.
    std::string html =
        "<html><head><title>Harbour news</title>"
        "<meta name=\"description\" content=\"What the tide brought\">"
        "<meta property=\"article:published_time\" content=\"2026-03-01\">"
        "<link rel=\"stylesheet\" href=\"" +
        assets.url("/style.css") +
        "\">"
        "</head><body><p>The boats came in.</p>"
        "<img src=\"" +
        assets.url("/photo.png") +
        "\" alt=\"a boat\">"
        "<script>document.body.append('written by a script')</script>"
        "<p style=\"background:url(" +
        assets.url("/background.png") +
        ")\">Then it rained.</p>"
        "</body></html>";
    std::string text = read(html);
    // With a start position of 0, rfind can match only at index 0, so this checks that the text
    // begins with title, description and date, in that order.
    EXPECT_EQ(text.rfind("Harbour news\nWhat the tide brought\nPublished: 2026-03-01\n", 0), 0u) << text;
    EXPECT_NE(text.find("The boats came in."), std::string::npos) << text;
    EXPECT_NE(text.find("Then it rained."), std::string::npos) << text;
    EXPECT_NE(text.find("[image: a boat]"), std::string::npos) << text;
    // The phrase stands in the script's source as well as in what it would append, so finding it
    // would mean either that the script ran or that its source was read as text.
    EXPECT_EQ(text.find("written by a script"), std::string::npos) << text;
    EXPECT_EQ(assetRequests.load(), 0);
}

TEST_F(OfflinePageReaderTest, ReadsTheMainContentWithItsMarkup) {
    // The hidden article holds the longest text and the visible one is short, so neither length
    // nor the article tag alone may win over main. The list starts at 5, which makes its items 5
    // and 6, and the link carries a label that differs from its text.
    std::string html =
        "<html><body><nav>site menu</nav>"
        "<article style=\"display:none\">" +
        std::string(500, 'x') +
        "</article>"
        "<article>a short aside of an article</article>"
        "<main><h2>Steps</h2><ol start=\"5\"><li>first</li><li>second</li></ol>"
        "<nav aria-label=\"pages\">next page</nav>"
        "<p><a href=\"https://example.com/more\" aria-label=\"read more\">here</a></p>"
        "</main></body></html>";
    std::string text = read(html);
    EXPECT_NE(text.find("## Steps"), std::string::npos) << text;
    EXPECT_NE(text.find("5. first"), std::string::npos) << text;
    EXPECT_NE(text.find("6. second"), std::string::npos) << text;
    EXPECT_NE(text.find("[link] read more"), std::string::npos) << text;
    // Four x's are enough to find any piece of the 500 in the hidden article.
    for (const char* absent : {"site menu", "next page", "xxxx", "short aside", ">here"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in " << text;
}

TEST_F(OfflinePageReaderTest, APageWithoutTextReadsAsEmpty) {
    EXPECT_EQ(read("<html><body></body></html>"), "");
}

TEST_F(OfflinePageReaderTest, FetchesAndReadsAPublicPage) {
    test::HttpsLoopbackServer site;
    site.server.Get("/story", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<html><head><title>Story</title></head><body><p>Once upon a time.</p>"
            "<script>document.title = 'changed'</script></body></html>",
            "text/html");
    });
    site.start();
    FetchNetwork network;
    // Any host name resolves to the loopback address, so news.example.com is never looked up. The
    // address check is replaced as well, to let exactly that address through.
    network.resolve = [](const std::string&) {
        return std::optional<std::vector<std::string>>({"127.0.0.1"});
    };
    network.acceptsAddress = [](std::string_view address) { return address == "127.0.0.1"; };
    // The address fetched below names no port, so the local server's port is given here, along
    // with the certificate file that belongs to that server.
    network.port = site.port();
    network.certificateFile = test::HttpsLoopbackServer::certificateFile().string();
    ThreadBackgroundQueue background;
    PublicPageFetch fetch(queue, background, reader, network);
    std::optional<AssetResult> result;
    fetch.fetch(*Url::parse("https://news.example.com/story"),
                [&](AssetResult outcome) { result = std::move(outcome); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    // Checked before value() is called, since value() throws on a failed outcome.
    ASSERT_TRUE(result->succeeded());
    // The whole text is compared: the title is still "Story" and not "changed", so the page's
    // script didn't run, and nothing follows the paragraph.
    EXPECT_EQ(result->value(), "Story\nOnce upon a time.");
}

}  // namespace
}  // namespace mirl
