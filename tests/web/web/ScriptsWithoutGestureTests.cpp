#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/Json.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// A page whose own script leaves a value in its world, where the browser's worlds see none.
const char* scriptedPage =
    "<html><head><title>scripted</title><link rel='icon' href='/icon.png'></head>"
    "<body><p id='text'>hello</p><script>window.pageValue = 7;</script></body></html>";

class ScriptPageFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        server.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(scriptedPage, "text/html");
        });
        server.start();
        window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), page.widget());
        gtk_window_present(GTK_WINDOW(window));
        std::vector<NavigationHandle> finished;
        auto connection =
            page.navigationFinished().connect([&](NavigationHandle h) { finished.push_back(h); });
        page.load(server.url("/"));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !finished.empty(); }));
        connection.disconnect();
    }

    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    ScriptResult withoutGesture(const std::string& script, ScriptWorld world) {
        std::optional<ScriptResult> result;
        page.evaluateScriptWithoutGesture(script, world, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); })) << script;
        return result.value_or(ScriptResult{});
    }

    ScriptResult withGesture(const std::string& script, ScriptWorld world) {
        std::optional<ScriptResult> result;
        page.evaluateScript(script, world, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); })) << script;
        return result.value_or(ScriptResult{});
    }

    test::LoopbackServer server;
    WebKitPage page;
    GtkWidget* window = nullptr;
};

}  // namespace

// The browser's process makes a JavaScript context of its own (registering its type) only for a
// value the engine hands over as a JavaScript value: scripts without a gesture never make one.
// (A suite of its own: its process has run no other script.)
class BrowserProcessScriptEngineTest : public ScriptPageFixture {};

TEST_F(BrowserProcessScriptEngineTest, ScriptsWithoutAGestureStartNoJavaScriptEngineInTheBrowser) {
    for (ScriptWorld world : {ScriptWorld::page, ScriptWorld::client, ScriptWorld::credentials}) {
        auto result = withoutGesture("document.getElementById('text').textContent", world);
        ASSERT_TRUE(result.value) << result.error.value_or("");
        EXPECT_EQ(*result.value, "hello");
    }
    EXPECT_EQ(g_type_from_name("JSCContext"), G_TYPE_INVALID);
    // The engine's own way does make one: what the check above reads is real.
    auto result = withGesture("1 + 1", ScriptWorld::client);
    ASSERT_TRUE(result.value) << result.error.value_or("");
    EXPECT_EQ(*result.value, 2);
    EXPECT_NE(g_type_from_name("JSCContext"), G_TYPE_INVALID);
}

class ScriptWithoutGestureTest : public ScriptPageFixture {};

// Each world sees what the engine's own way shows it: the page's world its globals, the
// browser's world its own object and none of the page's.
TEST_F(ScriptWithoutGestureTest, GivesTheValueEachWorldSeesAsTheEnginesOwnWayDoes) {
    struct Case {
        const char* script;
        ScriptWorld world;
    };
    const Case cases[] = {
        {"window.pageValue", ScriptWorld::page},
        {"typeof window.pageValue", ScriptWorld::page},
        {"typeof window.pageValue", ScriptWorld::client},
        {"typeof mirl", ScriptWorld::client},
        {"typeof mirl", ScriptWorld::page},
        {"typeof window.pageValue", ScriptWorld::credentials},
        {"[1, 'two', {three: 3}, null, true]", ScriptWorld::client},
        {"({a: {b: [1.5, -2]}})", ScriptWorld::page},
        {"undefined", ScriptWorld::client},
        {"null", ScriptWorld::client},
        {"'a \\u2019 b'", ScriptWorld::client},
        {"Array.from(document.querySelectorAll('link')).map((l) => l.href)", ScriptWorld::page},
    };
    for (const auto& c : cases) {
        auto without = withoutGesture(c.script, c.world);
        auto with = withGesture(c.script, c.world);
        ASSERT_TRUE(without.value) << c.script << ": " << without.error.value_or("");
        ASSERT_TRUE(with.value) << c.script << ": " << with.error.value_or("");
        EXPECT_EQ(writeJson(*without.value), writeJson(*with.value)) << c.script;
        EXPECT_FALSE(without.error) << c.script;
    }
    EXPECT_EQ(*withoutGesture("window.pageValue", ScriptWorld::page).value, 7);
    EXPECT_EQ(*withoutGesture("typeof window.pageValue", ScriptWorld::client).value, "undefined");
}

TEST_F(ScriptWithoutGestureTest, AThrowingScriptIsAnErrorWithItsMessage) {
    for (ScriptWorld world : {ScriptWorld::page, ScriptWorld::client}) {
        auto result = withoutGesture("throw new Error('nope')", world);
        EXPECT_FALSE(result.value);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find("nope"), std::string::npos) << *result.error;
    }
    auto broken = withoutGesture("(", ScriptWorld::client);
    EXPECT_FALSE(broken.value);
    EXPECT_TRUE(broken.error);
}

// What a page returns is outside data: a value nested deeper than any JSON of the program is
// refused with the usual error, never copied level by level; one the engine can't write at all
// fails too.
TEST_F(ScriptWithoutGestureTest, AResultNestedTooDeeplyIsAnError) {
    enum class Outcome { value, refusedHere, refused };
    struct Case {
        int depth;
        Outcome outcome;
    };
    const Case cases[] = {{static_cast<int>(jsonDepthLimit), Outcome::value},
                          {static_cast<int>(jsonDepthLimit) + 1, Outcome::refusedHere},
                          {1000, Outcome::refusedHere},
                          {50'000, Outcome::refused}};
    for (const auto& c : cases) {
        auto result = withoutGesture("(() => { let v = 1; for (let i = 0; i < " + std::to_string(c.depth) +
                                         "; ++i) v = [v]; return v; })()",
                                     ScriptWorld::client);
        if (c.outcome == Outcome::value) {
            ASSERT_TRUE(result.value) << c.depth;
            EXPECT_TRUE(result.value->isArray());
            continue;
        }
        EXPECT_FALSE(result.value) << c.depth;
        ASSERT_TRUE(result.error) << c.depth;
        if (c.outcome == Outcome::refusedHere) {
            EXPECT_NE(result.error->find("isn’t in the correct format"), std::string::npos) << *result.error;
        }
    }
}

// A page without a web process yet has nobody to answer in it: the script is answered as the
// engine answers it.
TEST_F(ScriptWithoutGestureTest, APageWithoutAWebProcessAnswersAsTheEngineDoes) {
    WebKitPage fresh;
    std::optional<ScriptResult> without, with;
    fresh.evaluateScriptWithoutGesture("1 + 1", ScriptWorld::client,
                                       [&](const ScriptResult& r) { without = r; });
    fresh.evaluateScript("1 + 1", ScriptWorld::client, [&](const ScriptResult& r) { with = r; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return without.has_value() && with.has_value(); }));
    EXPECT_EQ(without->value.has_value(), with->value.has_value());
    EXPECT_EQ(without->error.has_value(), with->error.has_value());
}
