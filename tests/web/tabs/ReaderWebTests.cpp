/*
 * Loads pages from a loopback server into a real browser tab, turns them into reading-view
 * documents and checks the resulting page from inside with scripts. The order is the same wherever
 * a view is built: showReader() on the tab, a wait until readerDocument has a value, a ReaderPage
 * made from that document, its widget put in the GTK window, and a wait before the checks count.
 * Work finishes on the main loop, so results are polled for and not read straight after a call. A
 * page without an article takes another path and ends in an error on the window.
 */
#include <gtest/gtest.h>

#include "core/base/Url.h"
#include "core/tabs/ReaderPage.h"
#include "support/WebWindowFixture.h"
#include "support/WindowPicture.h"

namespace mirl {
namespace {

class ReaderWebTest : public test::WebWindowTest {
protected:
    // The handlers run long after this method has returned, so they capture the generated text by
    // value. The 120 extra paragraphs put the "Later" heading far down the article, which the
    // check for a scroll beyond 1000 pixels relies on.
    void serve() override {
        std::string words;
        for (int i = 0; i < 30; ++i) words += "The harbour filled with boats as the tide came in. ";
        std::string more;
        for (int i = 0; i < 120; ++i) more += "<p>Gulls followed the boats along the quay.</p>";
        // Each part has a check behind it: the nav and the script must be gone from the reading
        // document, the "#later" link must still jump, and the outside link must leave through the
        // window.
        server.server.Get("/article", [words, more](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<html><head><title>Harbour</title></head><body><nav>menu</nav><article>"
                "<h1>The tide</h1><p><a href=\"#later\">to the end</a></p><p>" +
                    words +
                    "</p>"
                    "<p><a href=\"https://elsewhere.example.org/next\">elsewhere</a></p>" +
                    more +
                    "<h2 id=\"later\">Later</h2><p>the end</p>"
                    "<script>window.ranInPage = true</script></article></body></html>",
                "text/html");
        });
        // The "meta" query value goes into the head as it comes, so one route serves every naming
        // case and the test picks the tags through the address.
        server.server.Get("/named", [words](const httplib::Request& req, httplib::Response& res) {
            std::string meta = req.get_param_value("meta");
            res.set_content("<html><head><title>Named</title>" + meta +
                                "</head><body><article><h1>The quay</h1><p>" + words +
                                "</p></article></body></html>",
                            "text/html");
        });
        server.server.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<html><head><title>Plain</title></head><body><p>no article here</p></body></html>",
                "text/html");
        });
    }

    // Failures here use EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value. The test is marked as failed, but it runs on.
    std::shared_ptr<BrowserTab> openArticle(const std::string& path, const std::string& title) {
        window->openAddress(server.url(path), false);
        auto tab = window->selectedTab();
        EXPECT_TRUE(tab && test::waitForPage(*tab, title));
        return tab;
    }

    // With MIRL_SCREENSHOTS set to a folder, saves the screen there as `name`.png, for looking.
    void pictureIfAsked(WebPage& page, const std::string& name) {
        const char* folder = g_getenv("MIRL_SCREENSHOTS");
        if (!folder) return;
        gtk_widget_set_size_request(static_cast<WebKitPage&>(page).widget(), 900, 700);
        // The new size has to be laid out and drawn first, so some frames pass before the snapshot
        // is taken.
        test::waitForFrames(gtkWindow, 20);
        std::shared_ptr<const PageSnapshot> picture;
        // Kept apart from `picture` because a null snapshot is also an answer: the wait then ends
        // and nothing is saved.
        bool done = false;
        page.takeSnapshot(900, 700, 900, [&](std::shared_ptr<const PageSnapshot> taken) {
            picture = std::move(taken);
            done = true;
        });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
        if (!picture) return;
        GBytes* bytes = g_bytes_new(picture->rgba.data(), picture->rgba.size());
        // The last argument is the length of a row in bytes. With four bytes a pixel, a picture
        // 900 wide has rows of 3600.
        GdkTexture* texture =
            gdk_memory_texture_new(picture->width, picture->height, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes,
                                   static_cast<gsize>(picture->width) * 4);
        gdk_texture_save_to_png(texture, (std::string(folder) + "/" + name + ".png").c_str());
        g_object_unref(texture);
        g_bytes_unref(bytes);
    }

    // Runs a script in the reading page's own world; its value as JSON text.
    std::string evaluate(WebPage& page, const std::string& script) {
        // Stays empty until the callback runs, which lets the wait below tell "no answer yet" from
        // an answer without a value.
        std::optional<ScriptResult> result;
        page.evaluateScript(script, ScriptWorld::client, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
        // A script error comes back as "error: ..." and a missing answer or value as "none", so a
        // failed comparison shows what happened. Strings return without JSON quotes, which means
        // the string "true" and the boolean true read the same to the caller.
        if (!result || !result->value) return result && result->error ? "error: " + *result->error : "none";
        return result->value->isString() ? result->value->asString() : writeJson(*result->value);
    }
};

TEST_F(ReaderWebTest, AnArticleOpensInTheReadingViewWhereNoScriptRunsAndLinksBehave) {
    auto tab = openArticle("/article", "Harbour");
    tab->showReader();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->readerDocument.get().has_value(); }));
    const auto& document = *tab->readerDocument.get();
    EXPECT_EQ(document.title, "The tide");
    EXPECT_EQ(document.body.find("<script"), std::string::npos);
    EXPECT_EQ(document.body.find("menu"), std::string::npos);
    // The article's own "#later" has become a generated anchor name. The click further down looks
    // the link up by this exact href, so the two must change together.
    EXPECT_NE(document.body.find("href=\"#mirl-reader-0\""), std::string::npos) << document.body;

    // A script slipped into the article is stopped by the document's policy.
    ReaderDocument withScript = document;
    // Two ways to run code are tried, a script element and an error handler on an image that fails
    // to load. Either would turn the probe's text from "before" to "ran".
    withScript.body +=
        "<p id=\"probe\">before</p><script>document.getElementById('probe').textContent = 'ran'</script>"
        "<p><img src=\"x\" onerror=\"document.getElementById('probe').textContent = 'ran'\"></p>";
    tab->readerDocument = withScript;
    ReaderPage reader(*tab, withScript, false);
    gtk_window_set_child(GTK_WINDOW(gtkWindow), static_cast<WebKitPage&>(*reader.page()).widget());
    // The tab's finder pointing at the reader's page is the sign that the reading view has taken
    // over, and the scripts below wait for it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->finder.webView() == reader.page().get(); }));
    EXPECT_EQ(evaluate(*reader.page(), "document.getElementById('probe').textContent"), "before");
    EXPECT_EQ(evaluate(*reader.page(), "document.title"), "The tide");
    pictureIfAsked(*reader.page(), "reading-view-light");
    // The light picture is taken before this switch and the dark one after it, so the order of
    // these calls decides what each file shows.
    reader.setDark(true);
    EXPECT_EQ(evaluate(*reader.page(), "document.documentElement.dataset.theme"), "dark");
    pictureIfAsked(*reader.page(), "reading-view-dark");
    reader.setDark(false);

    // A jump inside the article scrolls the reading view.
    evaluate(*reader.page(), "document.querySelector('a[href=\"#mirl-reader-0\"]').click(); 'clicked'");
    // The condition runs a script each time it is checked, so evaluate() turns the main loop
    // inside this wait. Polling leaves the scroll time to happen after the click.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return evaluate(*reader.page(), "String(window.scrollY > 1000)") == "true"; }));
    // The jump belongs to the reading view alone: the tab keeps the article's address, with no
    // fragment added.
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/article"));

    // A web link opens through the window, and the reading view stays as it was.
    evaluate(*reader.page(), "document.querySelector('a[href^=\"https://elsewhere\"]').click(); 'clicked'");
    // The selected tab may be missing or have no address yet while the link is being opened, so
    // both are tested before the comparison.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        auto front = window->selectedTab();
        return front && front->url.get() &&
               front->url.get()->absoluteString() == "https://elsewhere.example.org/next";
    }));
    EXPECT_EQ(evaluate(*reader.page(), "location.pathname"), "/article");
}

// The reading view's header names the site as the page names itself, else by the page's host.
TEST_F(ReaderWebTest, TheReadingViewNamesTheSiteAsThePageDoes) {
    struct Case {
        const char* meta;
        const char* shown;
    };
    // The rows go down the order of preference. og:site_name wins over application-name, and its
    // outer and doubled spaces are tidied: ' The  Harbour Times ' becomes "The Harbour Times". An
    // empty og:site_name counts as absent, so the third row shows "Quay". With no name at all the
    // host is shown.
    const Case cases[] = {
        {"<meta property='og:site_name' content=' The  Harbour Times '>"
         "<meta name='application-name' content='Harbour App'>",
         "The Harbour Times"},
        {"<meta name='application-name' content='Harbour App'>", "Harbour App"},
        {"<meta property='og:site_name' content=''><meta name='apple-mobile-web-app-title' content='Quay'>",
         "Quay"},
        {"", "127.0.0.1"},
    };
    std::vector<std::unique_ptr<ReaderPage>> readers;
    for (const auto& c : cases) {
        // The tags hold quotes, spaces and angle brackets, so they are percent-encoded to pass
        // through the query string whole.
        auto tab = openArticle("/named?meta=" + percentEncodeUnreserved(c.meta), "Named");
        tab->showReader();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->readerDocument.get().has_value(); })) << c.meta;
        // Each reading view stays until the end: the window holds the one it shows.
        readers.push_back(std::make_unique<ReaderPage>(*tab, *tab->readerDocument.get(), false));
        ReaderPage& reader = *readers.back();
        gtk_window_set_child(GTK_WINDOW(gtkWindow), static_cast<WebKitPage&>(*reader.page()).widget());
        // "The quay" is the article's heading while the web page is titled "Named", so this match
        // also proves that the script is answering from the reading view.
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return evaluate(*reader.page(), "document.title") == "The quay"; }));
        EXPECT_EQ(evaluate(*reader.page(), "document.querySelector('header small').textContent"), c.shown)
            << c.meta;
        if (std::string(c.shown) == "The Harbour Times")
            pictureIfAsked(*reader.page(), "reading-view-site-name");
        // The tab's find controller goes back to the page before its reading view may go.
        tab->closeReader();
    }
}

TEST_F(ReaderWebTest, APageWithoutAnArticleSaysSo) {
    auto tab = openArticle("/plain", "Plain");
    tab->showReader();
    // No reading document is expected here, so the wait is for the window's error.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->error.get().has_value(); }));
    EXPECT_EQ(*window->error.get(), "No readable article was found on this page.");
    EXPECT_FALSE(tab->readerArticle.get());
}

}  // namespace
}  // namespace mirl
