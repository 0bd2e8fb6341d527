#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "web/WebKitPage.h"

using namespace mirl;

class WebKitPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        server.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>loopback page</title></head><body>hello</body></html>",
                            "text/html");
        });
        server.start();
        window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), page.widget());
        gtk_window_present(GTK_WINDOW(window));
    }

    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    test::LoopbackServer server;
    WebKitPage page;
    GtkWidget* window = nullptr;
};

TEST_F(WebKitPageTest, LoadsAPageAndReportsTitleAddressAndProgress) {
    int finished = 0;
    std::vector<double> progress;
    bool titleAnnounced = false;
    page.loadFinished().connect([&] { ++finished; });
    page.progressChanged().connect([&] { progress.push_back(page.progress()); });
    page.titleChanged().connect([&] { titleAnnounced = true; });

    page.load(server.url("/"));
    // The title may be announced just after the load finishes.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished > 0 && titleAnnounced; }));
    EXPECT_EQ(page.title(), "loopback page");
    EXPECT_TRUE(titleAnnounced);
    EXPECT_EQ(page.address(), server.url("/"));
    EXPECT_FALSE(page.isLoading());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(WebKitPageTest, ReportsAFailedLoad) {
    std::string failure;
    int finished = 0;
    page.loadFailed().connect([&](const std::string& reason) { failure = reason; });
    page.loadFinished().connect([&] { ++finished; });
    // A port that nothing listens on: the server is stopped after learning its port.
    std::string dead = server.url("/");
    server.server.stop();
    page.load(dead);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !failure.empty(); }));
    EXPECT_EQ(finished, 0);
}
