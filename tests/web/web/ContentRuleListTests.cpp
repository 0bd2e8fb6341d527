/*
 * Checks content blocking against WebKit itself, first that generated rules compile and then that
 * a page obeys them. Both tests compile through a filter store kept in a temporary folder, using a
 * helper that runs the main loop until WebKit answers. The second test counts image requests at a
 * loopback server, so blocking is judged by what reached the network.
 */
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <gtk/gtk.h>

#include <atomic>

#include "core/privacy/ContentRules.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// The outcome of one compilation. On success `filter` holds a reference that the caller must
// release or pass on; on failure it is null and `error` has WebKit's message.
struct Compiled {
    bool done = false;
    WebKitUserContentFilter* filter = nullptr;
    std::string error;
};

// Compiles rule JSON with WebKit's own content-filter store, as the content blocker does.
Compiled compile(WebKitUserContentFilterStore* store, const char* identifier, const std::string& json) {
    // The callback writes here through a raw pointer, so this object has to stay in place until
    // `done` is set.
    Compiled result;
    // The bytes are copied, so GLib does not depend on the caller's string.
    GBytes* source = g_bytes_new(json.data(), json.size());
    webkit_user_content_filter_store_save(
        store, identifier, source, nullptr,
        [](GObject* object, GAsyncResult* asyncResult, gpointer data) {
            // A lambda passed as a C callback cannot capture anything, so the result travels in
            // the user data.
            auto* compiled = static_cast<Compiled*>(data);
            GError* error = nullptr;
            compiled->filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(object), asyncResult, &error);
            if (error) {
                compiled->error = error->message;
                g_error_free(error);
            }
            // Set last, when the filter or the error is already stored, because it ends the wait
            // in compile().
            compiled->done = true;
        },
        &result);
    g_bytes_unref(source);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return result.done; }));
    return result;
}

}  // namespace

TEST(ContentRuleList, WebKitCompilesTheRulesMadeFromAFilterList) {
    test::TempDir folder;
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.path().c_str());

    auto domains = parseFilterListDomains(
        "! list\n||ads.example.com^\n||tracker.example.net^\n@@||ok.example.net^\n"
        "||cdn-1.example.org^\n");
    // Five lines give three domains: the "!" comment and the "@@" exception produce none.
    ASSERT_EQ(domains.size(), 3u);
    auto compiled = compile(store, "blocker-0", makeContentRuleJSON(domains));
    EXPECT_NE(compiled.filter, nullptr) << compiled.error;
    EXPECT_STREQ(webkit_user_content_filter_get_identifier(compiled.filter), "blocker-0");
    webkit_user_content_filter_unref(compiled.filter);

    // A full chunk of the blocker's list compiles as one rule list.
    std::string list;
    // The names run from host0 to host34999, all different, so no entry merely repeats another.
    for (int i = 0; i < 35000; ++i) list += "||host" + std::to_string(i) + ".example.com^\n";
    auto chunk = compile(store, "blocker-1", makeContentRuleJSON(parseFilterListDomains(list)));
    EXPECT_NE(chunk.filter, nullptr) << chunk.error;
    if (chunk.filter) webkit_user_content_filter_unref(chunk.filter);

    // The check is real: WebKit refuses rules it cannot read.
    auto broken = compile(store, "broken", R"([{"trigger":{"url-filter":"("},"action":{"type":"block"}}])");
    EXPECT_EQ(broken.filter, nullptr);
    EXPECT_FALSE(broken.error.empty());

    g_object_unref(store);
}

// A page follows the rule lists put in it and taken out again: a blocked image never reaches
// the server while its list is in force.
TEST(ContentRuleList, APageBlocksWhatItsListsBlockUntilTheyAreRemoved) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    test::TempDir folder;
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.path().c_str());
    // The raw string keeps both backslashes, JSON reads them as one, and the pattern then matches
    // a real dot in "blocked.png".
    auto compiled = compile(store, "images", R"([{"trigger":{"url-filter":"blocked\\.png"},"action":{"type":"block"}}])");
    // The compiled filter has its own reference, so the store can go before the filter is used.
    g_object_unref(store);
    ASSERT_NE(compiled.filter, nullptr) << compiled.error;
    const ContentRuleListRef list = std::make_shared<WebKitContentRuleList>(compiled.filter);

    test::LoopbackServer server;
    // The server answers on its own threads while the test reads the count on the main one, hence
    // the atomic.
    std::atomic<int> imageRequests{0};
    server.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><img src='/blocked.png'></body></html>", "text/html");
    });
    server.server.Get("/blocked.png", [&](const httplib::Request&, httplib::Response& res) {
        ++imageRequests;
        res.set_content("", "image/png");
    });
    server.start();
    WebKitPage page;
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), page.widget());
    gtk_window_present(GTK_WINDOW(window));
    // Counts finished navigations, so each wait below can name the load it is for.
    int finished = 0;
    page.navigationFinished().connect([&](NavigationHandle) { ++finished; });

    // The list goes in before the load, so it is already in force when the page asks for its
    // image.
    page.addContentRuleList(list);
    page.load(server.url("/"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished == 1; }));
    EXPECT_EQ(imageRequests.load(), 0);

    page.removeContentRuleList(list);
    // The query makes this a different address, yet it is served by the same "/" route.
    page.load(server.url("/?again"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished == 2; }));
    // The count covers both loads: none from the first and one from the second.
    EXPECT_EQ(imageRequests.load(), 1);
    gtk_window_destroy(GTK_WINDOW(window));
}
