/*
 * Loads one small page for each row of a table and runs unload-check.js in it. An object with
 * numbers x and y means the page may be dropped; any other value means it must stay. All pages are
 * served by one loopback server and loaded in turn into the same shown WebKitPage. For each row
 * the order is fixed: connect the signals, load, wait for that navigation, wait for a complete
 * document, then run the check.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Resources.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// Places the copies side by side, not nested: repeated("<i></i>", 3) gives three siblings. Zero
// times gives an empty string.
std::string repeated(const std::string& element, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += element;
    return out;
}

// A custom element, or a shadow root with the given content.
std::string shadowHost(const std::string& content) {
    // The content lands inside a single-quoted JavaScript string in an inline script, so it must
    // hold no single quote, backslash, line break or closing script tag. The open mode lets other
    // scripts reach the root through the host's shadowRoot.
    return "<div id=host></div><script>document.getElementById('host').attachShadow({mode: 'open'}).innerHTML = '" +
           content + "'</script>";
}

}  // namespace

// The script that decides whether a background page may be dropped, run in real pages: only a
// complete page without anything the user may be in the middle of, and not too large, passes.
TEST(UnloadCheckScript, PassesOnlyPlainPagesOfAtMostFiveThousandElements) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    struct Case {
        const char* name;
        std::string body;
        // Whether the check should let the page go, that is, answer with an object.
        bool safe;
    };
    // Most rows add one thing to an otherwise plain body, so a failure names its cause. Rows that
    // look alike but pass, such as contenteditable=false or a shadow root with only a paragraph,
    // guard against a check that is too strict. In the size rows, html, head, title and body come
    // on top of the 4000 or 5001 elements.
    const std::vector<Case> cases = {
        {"plain text", "<h1>hello</h1><p>words <a href=/x>link</a></p><img alt=x>", true},
        {"a search field", "<input type=search>", false},
        {"a text area", "<textarea></textarea>", false},
        {"a select", "<select><option>a</option></select>", false},
        {"a form without fields", "<form action=/send></form>", false},
        {"editable content", "<div contenteditable>edit</div>", false},
        {"editable plain text", "<div contenteditable=plaintext-only>edit</div>", false},
        {"content marked not editable", "<div contenteditable=false>fixed</div>", true},
        {"a video", "<video></video>", false},
        {"an audio element", "<audio></audio>", false},
        {"an iframe", "<iframe src='about:blank'></iframe>", false},
        {"a canvas", "<canvas></canvas>", false},
        {"an embed", "<embed type=text/plain>", false},
        {"an object", "<object></object>", false},
        {"a custom element", "<p>text</p><my-widget></my-widget>", false},
        {"a shadow root with a field", shadowHost("<input>"), false},
        {"a shadow root with a custom element", shadowHost("<x-y></x-y>"), false},
        {"a plain shadow root", shadowHost("<p>inside</p>"), true},
        {"4000 plain elements", repeated("<i></i>", 4000), true},
        {"5001 plain elements", repeated("<i></i>", 5001), false},
    };
    test::LoopbackServer server;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string html = "<html><head><title>case</title></head><body>" + cases[i].body + "</body></html>";
        // The page is captured by value because the handler runs long after this loop's string is
        // gone.
        server.server.Get("/" + std::to_string(i), [html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html, "text/html");
        });
    }
    server.start();
    WebKitPage page;
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), page.widget());
    gtk_window_present(GTK_WINDOW(window));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // Finished navigations are collected because the handle to look for is known only once
        // load() returns, after the signals are connected. Matching that handle keeps the end of
        // another navigation from counting as this one's.
        std::vector<NavigationHandle> done;
        std::optional<std::string> failure;
        auto connection = page.navigationFinished().connect([&](NavigationHandle h) { done.push_back(h); });
        auto failed = page.navigationFailed().connect(
            [&](NavigationHandle, const NavigationError& error) { failure = error.message; });
        NavigationHandle handle = page.load(server.url("/" + std::to_string(i)));
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return failure || std::find(done.begin(), done.end(), handle) != done.end(); }, 60))
            << c.name;
        // Both handlers refer to variables of this round, so they are disconnected before the next
        // load can call them.
        connection.disconnect();
        failed.disconnect();
        ASSERT_FALSE(failure) << c.name << ": " << *failure;
        // Makes the asynchronous evaluation look like a call. If no answer comes, it returns an
        // empty result, which the assertions below then catch.
        auto run = [&](const std::string& script) {
            std::optional<ScriptResult> result;
            page.evaluateScript(script, ScriptWorld::client, [&](const ScriptResult& r) { result = r; });
            EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); })) << c.name;
            return result.value_or(ScriptResult{});
        };
        // The check waits for a complete document; so does the case.
        bool complete = false;
        // Each try is a full round trip to the page and runs the main loop meanwhile, so the
        // document can go on loading between tries. After 500 the case fails instead of hanging.
        for (int tries = 0; tries < 500 && !complete; ++tries) {
            auto state = run("document.readyState");
            complete = state.value && state.value->isString() && state.value->asString() == "complete";
        }
        ASSERT_TRUE(complete) << c.name;
        auto result = run(pageScript("unload-check.js"));
        // A refused page must give a value too: a script that threw would also yield no object,
        // and would otherwise pass for a refusal.
        ASSERT_TRUE(result.value) << c.name << ": " << result.error.value_or("");
        EXPECT_EQ(result.value->isObject(), c.safe) << c.name;
        if (c.safe) {
            EXPECT_TRUE((*result.value)["x"].isNumber()) << c.name;
            EXPECT_TRUE((*result.value)["y"].isNumber()) << c.name;
        }
    }
    // The window goes while the page, whose widget it holds, still exists.
    gtk_window_destroy(GTK_WINDOW(window));
}
