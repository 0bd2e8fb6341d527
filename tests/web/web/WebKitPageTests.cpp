#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>

#include <cstdio>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/tabs/NavigationFailure.h"
#include "support/ChildProcesses.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RecordingPageDelegate.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

using RecordingDelegate = test::RecordingPageDelegate;

std::string pageNamed(const std::string& title, const std::string& body = "") {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Holds the server's answers until the test lets them go; counts the requests it holds.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int asked = 0;
    void wait() {
        std::unique_lock lock(mutex);
        ++asked;
        opened.wait(lock, [&] { return open; });
    }
    int requests() {
        std::lock_guard guard(mutex);
        return asked;
    }
    void release() {
        std::lock_guard guard(mutex);
        open = true;
        opened.notify_all();
    }
    void close() {
        std::lock_guard guard(mutex);
        open = false;
    }
};

}  // namespace

class WebKitPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        for (const char* name : {"one", "two", "three"}) {
            std::string title = name;
            server.server.Get("/" + title, [title](const httplib::Request&, httplib::Response& res) {
                res.set_content(pageNamed(title), "text/html");
            });
        }
        server.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pageNamed("loopback page", "hello"), "text/html");
        });
        server.server.Get("/framed", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                pageNamed("framed", "<iframe src='/one'></iframe><iframe src='data:text/html,hi'></iframe>"),
                "text/html");
        });
        server.server.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(pageNamed(req.get_header_value("User-Agent")), "text/html");
        });
        server.server.Get("/scripted", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pageNamed("static", "<script>document.title = 'scripted'</script>"), "text/html");
        });
        server.start();
        window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), page.widget());
        gtk_window_present(GTK_WINDOW(window));
        page.navigationFinished().connect([this](NavigationHandle handle) { finished.push_back(handle); });
    }

    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    // Loads and waits for the finish of that very navigation. On a loaded machine a web process
    // now and then loses its connection to the network process and fails every load internally;
    // such a load is tried again on a new web process, as its user would open the page again.
    void loadAndWait(WebKitPage& target, const std::string& path) {
        std::vector<NavigationHandle> done;
        std::vector<NavigationHandle> failed;
        auto finish = target.navigationFinished().connect([&](NavigationHandle h) { done.push_back(h); });
        auto failure = target.navigationFailed().connect(
            [&](NavigationHandle h, const NavigationError&) { failed.push_back(h); });
        auto ended = [](const std::vector<NavigationHandle>& handles, NavigationHandle handle) {
            return std::find(handles.begin(), handles.end(), handle) != handles.end();
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            NavigationHandle handle = target.load(server.url(path));
            ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(done, handle) || ended(failed, handle); }))
                << path;
            if (ended(done, handle)) break;
            std::fprintf(stderr, "the load of \"%s\" failed; opening it again\n", path.c_str());
            target.terminateWebProcess();
        }
        EXPECT_TRUE(!done.empty()) << path;
        finish.disconnect();
        failure.disconnect();
    }

    bool waitForFinishCount(std::size_t count) {
        return test::runMainLoopUntil([&] { return finished.size() >= count; });
    }

    test::LoopbackServer server;
    WebKitPage page;
    GtkWidget* window = nullptr;
    std::vector<NavigationHandle> finished;
};

TEST_F(WebKitPageTest, LoadsAPageAndReportsTitleAddressAndProgress) {
    std::vector<double> progress;
    bool titleAnnounced = false;
    std::vector<NavigationHandle> started, committed;
    page.progressChanged().connect([&] { progress.push_back(page.progress()); });
    page.titleChanged().connect([&] { titleAnnounced = true; });
    page.navigationStarted().connect([&](NavigationHandle h) { started.push_back(h); });
    page.navigationCommitted().connect([&](NavigationHandle h) { committed.push_back(h); });

    NavigationHandle handle = page.load(server.url("/"));
    // The title may be announced just after the load finishes.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !finished.empty() && titleAnnounced; }));
    EXPECT_EQ(page.title(), "loopback page");
    EXPECT_EQ(page.address(), server.url("/"));
    EXPECT_FALSE(page.isLoading());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // One navigation, known by the handle the load gave, from start to finish.
    EXPECT_EQ(started, std::vector<NavigationHandle>{handle});
    EXPECT_EQ(committed, std::vector<NavigationHandle>{handle});
    EXPECT_EQ(finished, std::vector<NavigationHandle>{handle});
    EXPECT_FALSE(page.hasOnlySecureContent());  // plain http
}

TEST_F(WebKitPageTest, ReportsFailuresByKind) {
    std::vector<std::pair<NavigationHandle, NavigationError>> failures;
    page.navigationFailed().connect(
        [&](NavigationHandle h, const NavigationError& error) { failures.emplace_back(h, error); });
    // A port that nothing listens on: the server is stopped after learning its port.
    std::string dead = server.url("/");
    server.server.stop();
    NavigationHandle handle = page.load(dead);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !failures.empty(); }));
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(failures[0].first, handle);
    EXPECT_EQ(failures[0].second.kind, NavigationError::Kind::other);
    EXPECT_FALSE(failures[0].second.message.empty());
}

TEST_F(WebKitPageTest, AReplacedLoadFailsAsCancelledUnderItsOwnHandle) {
    // The slow page answers only once the test has seen what it waits for, however slow the
    // machine; the gate opens at the latest when the test ends.
    auto gate = std::make_shared<Gate>();
    std::unique_ptr<Gate, void (*)(Gate*)> releaseAtEnd(gate.get(), [](Gate* g) { g->release(); });
    server.server.Get("/slow", [gate](const httplib::Request&, httplib::Response& res) {
        gate->wait();
        res.set_content(pageNamed("slow"), "text/html");
    });
    std::vector<std::pair<NavigationHandle, NavigationError::Kind>> failures;
    page.navigationFailed().connect(
        [&](NavigationHandle h, const NavigationError& error) { failures.emplace_back(h, error.kind); });
    std::vector<NavigationHandle> started;
    page.navigationStarted().connect([&](NavigationHandle h) { started.push_back(h); });
    NavigationHandle slow = page.load(server.url("/slow"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !started.empty(); }));
    NavigationHandle fast = page.load(server.url("/one"));
    ASSERT_TRUE(waitForFinishCount(1));
    EXPECT_EQ(finished, std::vector<NavigationHandle>{fast});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, slow);
    EXPECT_EQ(failures[0].second, NavigationError::Kind::cancelled);
}

TEST_F(WebKitPageTest, MovesBackAndForwardThroughItsList) {
    loadAndWait(page, "/one");
    loadAndWait(page, "/two");
    loadAndWait(page, "/three");
    auto list = page.backForwardList();
    ASSERT_EQ(list.back.size(), 2u);
    EXPECT_EQ(list.back[0]->address(), server.url("/two"));  // nearest first
    EXPECT_EQ(list.back[1]->address(), server.url("/one"));
    EXPECT_TRUE(list.forward.empty());
    // The same entry is the same object each time it is asked for.
    EXPECT_EQ(page.backForwardList().back[0], list.back[0]);

    auto back = page.goToHistoryItem(list.back[1]);
    ASSERT_TRUE(back);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !finished.empty() && finished.back() == *back; }));
    EXPECT_EQ(page.address(), server.url("/one"));
    list = page.backForwardList();
    ASSERT_EQ(list.forward.size(), 2u);
    EXPECT_EQ(list.forward[0]->address(), server.url("/two"));
    EXPECT_TRUE(page.canGoForward());
    EXPECT_FALSE(page.canGoBack());

    auto forward = page.goForward();
    ASSERT_TRUE(forward);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished.back() == *forward; }));
    EXPECT_EQ(page.address(), server.url("/two"));

    // An entry of another page's list is not this page's to go to.
    WebKitPage other;
    gtk_window_set_child(GTK_WINDOW(gtk_window_new()), other.widget());
    loadAndWait(other, "/three");
    EXPECT_FALSE(page.goToHistoryItem(other.backForwardList().current));
}

TEST_F(WebKitPageTest, ADelegateDecidesBackAndForward) {
    RecordingDelegate delegate;
    page.setDelegate(&delegate);
    EXPECT_FALSE(page.canGoBack());
    delegate.openerTrail = true;
    EXPECT_TRUE(page.canGoBack());
    // With a delegate and no destinations there is nowhere to go, whatever the own list holds.
    EXPECT_FALSE(page.goBack());
    page.setDelegate(nullptr);
}

TEST_F(WebKitPageTest, SessionStateRestoresThePageAndItsListInAnotherPage) {
    loadAndWait(page, "/one");
    loadAndWait(page, "/two");
    auto state = page.sessionState();
    ASSERT_TRUE(state);

    WebKitPage restored;
    GtkWidget* otherWindow = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(otherWindow), restored.widget());
    std::vector<NavigationHandle> done;
    restored.navigationFinished().connect([&](NavigationHandle h) { done.push_back(h); });
    auto handle = restored.restoreSessionState(*state);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !done.empty(); }));
    EXPECT_EQ(done.back(), *handle);
    EXPECT_EQ(restored.address(), server.url("/two"));
    auto list = restored.backForwardList();
    ASSERT_EQ(list.back.size(), 1u);
    EXPECT_EQ(list.back[0]->address(), server.url("/one"));
    gtk_window_destroy(GTK_WINDOW(otherWindow));
}

TEST_F(WebKitPageTest, ReportsTheEndOfItsWebProcessAndLoadsAgainAfterwards) {
    loadAndWait(page, "/one");
    int terminated = 0;
    page.webProcessTerminated().connect([&] { ++terminated; });
    page.terminateWebProcess();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return terminated > 0; }));
    loadAndWait(page, "/two");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title() == "two"; }));
}

TEST_F(WebKitPageTest, OnlyTheMainFramesOwnNavigationIsDecidedAsTheMainFrames) {
    RecordingDelegate delegate;
    page.setDelegate(&delegate);
    loadAndWait(page, "/framed");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return delegate.actions.size() >= 3; }));
    page.setDelegate(nullptr);
    // Every frame's navigation is asked about, none of them as the main frame's.
    for (const std::string& address :
         {server.url("/framed"), server.url("/one"), std::string("data:text/html,hi")}) {
        auto action = delegate.actionFor(address);
        ASSERT_TRUE(action) << address;
        EXPECT_EQ(action->target, NavigationTarget::frame) << address;
    }
    ASSERT_EQ(delegate.mainFrameActions.size(), 1u);
    EXPECT_EQ(delegate.mainFrameActions[0].address, server.url("/framed"));
}

TEST_F(WebKitPageTest, AMainFrameNavigationOfThePageReachesTheDelegateAsTheMainFrames) {
    RecordingDelegate delegate;
    page.setDelegate(&delegate);
    loadAndWait(page, "/one");
    delegate.actions.clear();
    // A script navigation, not started by the browser nor by the user.
    page.evaluateScript("location.href = '/two'", ScriptWorld::page, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "two" && !page.isLoading(); }));
    page.setDelegate(nullptr);
    EXPECT_TRUE(delegate.actionFor(server.url("/two")));
    EXPECT_TRUE(delegate.mainFrameAsked(server.url("/two")));
}

TEST_F(WebKitPageTest, ACancelledNavigationLoadsNothing) {
    for (bool atTheMainFrame : {false, true}) {
        RecordingDelegate delegate;
        (atTheMainFrame ? delegate.mainFramePolicy : delegate.policy) = NavigationPolicy::cancel;
        page.setDelegate(&delegate);
        std::vector<NavigationError> failures;
        auto connection = page.navigationFailed().connect(
            [&](NavigationHandle, const NavigationError& e) { failures.push_back(e); });
        page.load(server.url("/one"));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !delegate.actions.empty() && !page.isLoading(); }));
        page.setDelegate(nullptr);
        connection.disconnect();
        EXPECT_TRUE(finished.empty()) << atTheMainFrame;
        // Stopped by the browser, not failed: the tab shows no error for it.
        for (const auto& failure : failures)
            EXPECT_TRUE(isIgnorableNavigationError(failure)) << failure.message;
        EXPECT_NE(page.title(), "one") << atTheMainFrame;
        EXPECT_EQ(delegate.mainFrameActions.size(), atTheMainFrame ? 1u : 0u);
    }
}

TEST_F(WebKitPageTest, PageScriptsOffLeavesTheBrowsersOwnScriptsRunning) {
    RecordingDelegate delegate;
    delegate.javaScript = false;
    page.setDelegate(&delegate);
    loadAndWait(page, "/scripted");
    page.setDelegate(nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !page.title().empty(); }));
    EXPECT_EQ(page.title(), "static");
    std::optional<ScriptResult> result;
    page.evaluateScript("1 + 2", ScriptWorld::client, [&](const ScriptResult& r) { result = r; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->value);
    EXPECT_EQ(*result->value, 3);
}

TEST_F(WebKitPageTest, RunsScriptsAndSendsItsCustomUserAgent) {
    page.setCustomUserAgent("Mozilla/5.0 (X11; mirl test) AppleWebKit/605.1.15");
    EXPECT_EQ(page.customUserAgent(), "Mozilla/5.0 (X11; mirl test) AppleWebKit/605.1.15");
    loadAndWait(page, "/agent");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !page.title().empty(); }));
    EXPECT_EQ(page.title(), "Mozilla/5.0 (X11; mirl test) AppleWebKit/605.1.15");

    std::optional<ScriptResult> result;
    page.callAsyncScript("return x * y;", JsonValue::object({{"x", 6}, {"y", 7}}), ScriptWorld::client,
                         [&](const ScriptResult& r) { result = r; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->value);
    EXPECT_EQ(*result->value, 42);

    // True and false arrive as the script's own booleans.
    result.reset();
    page.callAsyncScript("return [typeof yes, yes, no, name].join(' ');",
                         JsonValue::object({{"yes", true}, {"no", false}, {"name", "ada"}}), ScriptWorld::credentials,
                         [&](const ScriptResult& r) { result = r; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->value) << result->error.value_or("");
    EXPECT_EQ(*result->value, "boolean true false ada");

    result.reset();
    page.evaluateScript("throw new Error('nope')", ScriptWorld::page,
                        [&](const ScriptResult& r) { result = r; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->error);

    page.setCustomUserAgent(std::nullopt);
    EXPECT_FALSE(page.customUserAgent());
}

// What a page returns is outside data: a value nested deeper than any JSON of the program is
// refused with the usual error, never copied level by level. (WebKit itself gives up on the
// deepest ones before they reach us.)
TEST_F(WebKitPageTest, AScriptResultNestedTooDeeplyIsAnError) {
    loadAndWait(page, "/agent");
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
        std::optional<ScriptResult> result;
        page.evaluateScript("(() => { let v = 1; for (let i = 0; i < " + std::to_string(c.depth) +
                                "; ++i) v = [v]; return v; })()",
                            ScriptWorld::client, [&](const ScriptResult& r) { result = r; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); })) << c.depth;
        if (c.outcome == Outcome::value) {
            ASSERT_TRUE(result->value) << c.depth;
            EXPECT_TRUE(result->value->isArray());
            continue;
        }
        EXPECT_FALSE(result->value) << c.depth;
        ASSERT_TRUE(result->error) << c.depth;
        if (c.outcome == Outcome::refusedHere) {
            EXPECT_NE(result->error->find("isn’t in the correct format"), std::string::npos)
                << *result->error;
        }
    }
}


// A load in flight when the network process goes fails inside the web process; the page starts a
// new web process and the navigation goes on there, under its own handle, without an error or a
// word of the process it ended. The server holds the page until the loss has been met, so every
// round meets it. The engine takes the new process only after its report of the failure is over
// (ending it from inside that report brought the engine down now and then).
TEST_F(WebKitPageTest, ALoadFailedByALostNetworkProcessGoesOnOnANewWebProcess) {
    loadAndWait(page, "/one");
    auto gate = std::make_shared<Gate>();
    std::unique_ptr<Gate, void (*)(Gate*)> releaseAtEnd(gate.get(), [](Gate* g) { g->release(); });
    server.server.Get("/held", [gate](const httplib::Request&, httplib::Response& res) {
        gate->wait();
        res.set_content(pageNamed("held"), "text/html");
    });
    int replaced = 0;
    auto onTerminated = +[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer counter) {
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) ++*static_cast<int*>(counter);
    };
    g_signal_connect(page.view(), "web-process-terminated", G_CALLBACK(onTerminated), &replaced);
    int told = 0;
    std::vector<std::string> failures;
    std::vector<NavigationHandle> started;
    page.webProcessTerminated().connect([&] { ++told; });
    page.navigationFailed().connect([&](NavigationHandle, const NavigationError& e) { failures.push_back(e.message); });
    page.navigationStarted().connect([&](NavigationHandle h) { started.push_back(h); });
    for (int round = 0; round < 5; ++round) {
        started.clear();
        auto network = test::descendantProcessesNamed("WebKitNetworkPr");
        ASSERT_EQ(network.size(), 1u);
        const int before = gate->requests();
        NavigationHandle handle = page.load(server.url("/held"));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return gate->requests() > before; })) << "round " << round;
        kill(network[0], SIGKILL);
        // Asked again on a new web process, through a new network process.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return gate->requests() > before + 1 || !failures.empty(); }))
            << "round " << round;
        ASSERT_TRUE(failures.empty()) << "round " << round << ": " << failures[0];
        EXPECT_EQ(replaced, round + 1);
        gate->release();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return std::count(finished.begin(), finished.end(), handle) > 0; }))
            << "round " << round;
        EXPECT_EQ(started, std::vector<NavigationHandle>{handle}) << "round " << round;
        EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title() == "held"; })) << "round " << round;
        gate->close();
    }
    EXPECT_EQ(told, 0);
    g_signal_handlers_disconnect_by_data(page.view(), &replaced);
}
