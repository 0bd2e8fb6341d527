/*
 * Starts real downloads in web views and checks that SessionDownloads tells a listener only about
 * those of its own view. The views share one network session or sit in two, and each test counts
 * what every listener heard. What listen() returns keeps the listener registered until it is
 * reset, and listeners() gives the number registered for one session. Downloads are reported
 * through the main loop, so each test runs it until the expected calls have come.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <vector>

#include "platform/GLibHandle.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "web/SessionDownloads.h"

using namespace mirl;

namespace {

// The session is passed at construction because a web view's network session can't be changed
// afterwards. A new widget starts with a floating reference, which sink takes over; adopt would
// suit only a reference the caller already owns.
GObjectRef<WebKitWebView> viewIn(WebKitNetworkSession* session) {
    return GObjectRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr)));
}

}  // namespace

// Each test gets a fixture of its own and with it a new ephemeral session, so listener counts
// start from zero.
class SessionDownloadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        server.server.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            // Marks the answer as an attachment, something to save and not to show.
            res.set_header("Content-Disposition", "attachment; filename=file.bin");
            res.set_content("bytes", "application/octet-stream");
        });
        server.start();
    }

    // Starts a download in `view` and cancels it at once, so nothing is written.
    void download(WebKitWebView* view) {
        // The call hands its caller a reference, so it is adopted here and released when the
        // helper returns.
        auto started = GObjectRef<WebKitDownload>::adopt(webkit_web_view_download_uri(view, server.url("/file").c_str()));
        ASSERT_TRUE(started);
        webkit_download_cancel(started.get());
    }

    test::LoopbackServer server;
    GObjectRef<WebKitNetworkSession> session =
        GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
};

TEST_F(SessionDownloadsTest, EachViewHearsItsOwnDownloadsOnceAndNoneOfTheOthers) {
    auto first = viewIn(session.get());
    auto second = viewIn(session.get());
    std::vector<WebKitWebView*> heardByFirst;
    std::vector<WebKitWebView*> heardBySecond;
    // The result has to be kept in a variable: the listener lasts only as long as it does.
    auto firstListens = SessionDownloads::listen(session.get(), first.get(), [&](WebKitDownload* d) {
        heardByFirst.push_back(webkit_download_get_web_view(d));
    });
    auto secondListens = SessionDownloads::listen(session.get(), second.get(), [&](WebKitDownload* d) {
        heardBySecond.push_back(webkit_download_get_web_view(d));
    });
    EXPECT_EQ(SessionDownloads::listeners(session.get()), 2u);

    download(first.get());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !heardByFirst.empty(); }));
    download(second.get());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !heardBySecond.empty(); }));

    // Comparing whole vectors checks two things at once: a download heard twice or one from the
    // other view would add a second entry, and a wrong view would differ in the only one.
    EXPECT_EQ(heardByFirst, std::vector<WebKitWebView*>{first.get()});
    EXPECT_EQ(heardBySecond, std::vector<WebKitWebView*>{second.get()});
}

TEST_F(SessionDownloadsTest, AViewThatStoppedListeningHearsNothingMore) {
    auto first = viewIn(session.get());
    auto second = viewIn(session.get());
    int heardByFirst = 0;
    int heardBySecond = 0;
    auto firstListens = SessionDownloads::listen(session.get(), first.get(), [&](WebKitDownload*) { ++heardByFirst; });
    auto secondListens =
        SessionDownloads::listen(session.get(), second.get(), [&](WebKitDownload*) { ++heardBySecond; });
    // Only the registration ends here; the first view itself lives on and can still start a
    // download below.
    firstListens.reset();
    EXPECT_EQ(SessionDownloads::listeners(session.get()), 1u);

    // The silent view's download starts first, so the arrival of the second one serves as the sign
    // that the first has had its turn. Waiting for the first directly isn't possible, as success
    // means that nothing happens.
    download(first.get());
    download(second.get());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return heardBySecond == 1; }));
    EXPECT_EQ(heardByFirst, 0);

    secondListens.reset();
    EXPECT_EQ(SessionDownloads::listeners(session.get()), 0u);
    // Listening again after the session had no listener connects it again.
    auto again = SessionDownloads::listen(session.get(), second.get(), [&](WebKitDownload*) { ++heardBySecond; });
    download(second.get());
    // The counter is carried on: one download from before the reset and one after it make 2. A
    // download missed after listening again would leave it at 1 and the wait would fail.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return heardBySecond == 2; }));
}

TEST_F(SessionDownloadsTest, ViewsOfAnotherSessionAreNotTold) {
    auto other = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    auto mine = viewIn(session.get());
    auto theirs = viewIn(other.get());
    int heardByMine = 0;
    int heardByTheirs = 0;
    auto mineListens = SessionDownloads::listen(session.get(), mine.get(), [&](WebKitDownload*) { ++heardByMine; });
    auto theirsListens = SessionDownloads::listen(other.get(), theirs.get(), [&](WebKitDownload*) { ++heardByTheirs; });
    // The other session's download goes first, so a listener that heard across sessions would have
    // the chance to count it.
    download(theirs.get());
    download(mine.get());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return heardByMine == 1 && heardByTheirs == 1; }));
    // Two listeners exist in all, yet each session reports 1, because the count is kept for each
    // session.
    EXPECT_EQ(SessionDownloads::listeners(session.get()), 1u);
    EXPECT_EQ(SessionDownloads::listeners(other.get()), 1u);
}
