#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "support/FramedSite.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RecordingPageDelegate.h"
#include "web/WebContextSetup.h"
#include "web/WebKitPage.h"

using namespace mirl;

// A real page with a frame from another site; the browser's scripts say when each document of
// either frame has loaded.
class WebKitPageFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        test::serveFramedSite(server);
        // Pages that open windows by themselves as they load, the top one and its frame.
        server.server.Get("/opening-top", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script>window.open('mailto:top@example.com');</script>"
                                 "<iframe width=1 height=1 src='" + test::otherSite(server, "/opening-frame") +
                                     "'></iframe></body></html>",
                                 "text/html");
        });
        server.server.Get("/opening-frame", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script>window.open('mailto:frame@example.com');</script></body></html>",
                                 "text/html");
        });
        server.start();
        window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), page.widget());
        gtk_window_present(GTK_WINDOW(window));
        page.setDelegate(&delegate);
        page.addUserScript(UserScript{"mirl.postMessage('loaded', location.href)", ScriptWorld::client,
                                      ScriptInjectionTime::documentEnd, false});
        page.addScriptMessageHandler("loaded",
                                     [this](const ScriptMessage& message) { loaded.push_back(message); });
        page.addressChanged().connect([this] { addresses.push_back(page.address()); });
    }

    void TearDown() override {
        page.setDelegate(nullptr);
        gtk_window_destroy(GTK_WINDOW(window));
    }

    // The message of the document at `address`, once it has loaded.
    std::optional<ScriptMessage> waitForDocument(const std::string& address, double limitSeconds = 180) {
        std::optional<ScriptMessage> found;
        test::runMainLoopUntil(
            [&] {
                for (const auto& message : loaded)
                    if (message.body == address) found = message;
                return found.has_value();
            },
            limitSeconds);
        return found;
    }

    // The same for a document a frame moves to by itself. On a loaded machine a web process now
    // and then loses its connection to the network process and fails every load after that
    // internally, saying nothing of it to the browser; the frame then stays where it was. Its user
    // would close the page and open it again: the page gets a new web process, and `again` loads
    // it and starts the move once more.
    std::optional<ScriptMessage> waitForFrameMove(const std::string& address, const std::function<void()>& again) {
        if (auto found = waitForDocument(address, 60)) return found;
        std::fprintf(stderr, "the frame never reached \"%s\"; opening the page again\n", address.c_str());
        startAnew();
        again();
        return waitForDocument(address, 120);
    }

    // Loads the top page and waits for both its frames.
    void loadTop(const std::string& path = "/top") {
        topAddress = server.url(path);
        std::string frame = test::otherSite(server, path == "/top" ? "/frame" : "/frame?script");
        page.load(topAddress);
        ASSERT_TRUE(waitForDocument(server.url(path)));
        // The top page finishes after its frame, whose document has said so unless WebKit failed it.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !page.isLoading(); }));
        if (!seen(frame) && test::frameLoadFailed(page)) {
            std::fprintf(stderr, "WebKit failed the frame of \"%s\"; opening the page again\n", path.c_str());
            // A web process that lost its network connection fails its reloads too: start anew.
            startAnew();
            page.load(topAddress);
        }
        ASSERT_TRUE(waitForDocument(frame));
    }

    // Ends the page's web process and forgets what it did: the tests look at what follows the
    // page's one good load, and the ended process leaves the page without an address for a moment.
    void startAnew() {
        page.terminateWebProcess();
        delegate.actions.clear();
        delegate.mainFrameActions.clear();
        addresses.clear();
    }

    bool seen(const std::string& address) const {
        return std::any_of(loaded.begin(), loaded.end(),
                           [&](const ScriptMessage& message) { return message.body == address; });
    }

    // What the frame's navigations did to the page: nothing that belongs to the main frame.
    void expectTheMainFrameUntouched(const std::string& frameAddress) {
        EXPECT_FALSE(delegate.mainFrameAsked(frameAddress));
        EXPECT_EQ(delegate.mainFrameActions.size(), 1u);
        EXPECT_EQ(page.address(), topAddress);
        for (const auto& address : addresses) EXPECT_EQ(address, topAddress);
    }

    test::LoopbackServer server;
    WebKitPage page;
    test::RecordingPageDelegate delegate;
    GtkWidget* window = nullptr;
    std::vector<ScriptMessage> loaded;
    std::vector<std::string> addresses;
    std::string topAddress;
};

TEST_F(WebKitPageFrameTest, TheExtensionIsTakenFromThisBuildTree) {
    EXPECT_EQ(webProcessExtensionsDirectory(),
              std::filesystem::path(MIRL_TESTS_BUILD_DIR) / "web-process-extensions");
}

TEST_F(WebKitPageFrameTest, AScriptClickInAFrameIsNoMainFrameNavigationNorTheUsers) {
    loadTop("/top?script");
    std::string bank = test::otherSite(server, "/bank");
    // The frame's script clicks its link as the frame loads.
    ASSERT_TRUE(waitForFrameMove(bank, [&] { loadTop("/top?script"); }));
    auto action = delegate.actionFor(bank);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->type, NavigationType::linkActivated);
    EXPECT_EQ(action->target, NavigationTarget::frame);
    // A script's click is a link activation without the engine's gesture.
    EXPECT_FALSE(action->userInitiated);
    expectTheMainFrameUntouched(bank);
}

TEST_F(WebKitPageFrameTest, AUserClickInAFrameIsTheUsersButNoMainFrameNavigation) {
    loadTop();
    // A script the browser runs counts as the user's gesture, as a click does.
    auto click = [&] {
        page.evaluateScript("document.getElementById('frame').contentWindow.postMessage('click', '*')",
                            ScriptWorld::page, nullptr);
    };
    click();
    std::string bank = test::otherSite(server, "/bank");
    ASSERT_TRUE(waitForFrameMove(bank, [&] {
        loadTop();
        click();
    }));
    auto action = delegate.actionFor(bank);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->type, NavigationType::linkActivated);
    EXPECT_TRUE(action->userInitiated);
    expectTheMainFrameUntouched(bank);
}

TEST_F(WebKitPageFrameTest, AFormPostInAFrameNamesItsFrameAndStaysInIt) {
    loadTop();
    std::vector<FormSubmission> forms;
    page.formSubmitted().connect([&](const FormSubmission& form) { forms.push_back(form); });
    page.evaluateScript("document.getElementById('frame').contentWindow.postMessage('submit', '*')",
                        ScriptWorld::page, nullptr);
    std::string posted = test::otherSite(server, "/post");
    auto result = waitForDocument(posted);
    ASSERT_TRUE(result);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_FALSE(forms[0].frame.mainFrame);
    EXPECT_EQ(forms[0].frame.origin, test::otherSite(server, ""));
    EXPECT_FALSE(forms[0].targetIsMainFrame);
    // The frame that posted shows the answer.
    EXPECT_EQ(forms[0].frame.frameID, result->frame.frameID);
    EXPECT_EQ(delegate.actionFor(posted)->type, NavigationType::formSubmitted);
    expectTheMainFrameUntouched(posted);
}

TEST_F(WebKitPageFrameTest, ATopLevelLinkIsTheMainFramesNavigation) {
    loadTop();
    page.evaluateScript("document.getElementById('local').click()", ScriptWorld::page, nullptr);
    ASSERT_TRUE(waitForDocument(server.url("/two")));
    ASSERT_TRUE(delegate.mainFrameAsked(server.url("/two")));
    EXPECT_EQ(delegate.mainFrameActions.back().type, NavigationType::linkActivated);
    EXPECT_TRUE(delegate.mainFrameActions.back().userInitiated);
    EXPECT_EQ(page.address(), server.url("/two"));
}

TEST_F(WebKitPageFrameTest, MessagesNameTheFrameTheyCameFromAsTheExtensionKnowsIt) {
    // The page's own scripts try to speak for the browser, from its world and as the top frame.
    page.addUserScript(
        UserScript{"try { mirl.postMessage('loaded', 'forged') } catch (e) {}"
                   "try { webkit.messageHandlers.loaded.postMessage('forged') } catch (e) {}",
                   ScriptWorld::page, ScriptInjectionTime::documentStart, false});
    loadTop();
    auto top = waitForDocument(server.url("/top"));
    auto frame = waitForDocument(test::otherSite(server, "/frame"));
    ASSERT_TRUE(top && frame);
    EXPECT_TRUE(top->frame.mainFrame);
    EXPECT_EQ(top->frame.origin, server.url(""));
    EXPECT_FALSE(frame->frame.mainFrame);
    EXPECT_EQ(frame->frame.origin, test::otherSite(server, ""));
    EXPECT_NE(frame->frame.frameID, top->frame.frameID);
    for (const auto& message : loaded) EXPECT_NE(message.body, "forged");

    std::optional<ScriptResult> pageSees;
    page.evaluateScript("typeof mirl", ScriptWorld::page, [&](const ScriptResult& r) { pageSees = r; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageSees.has_value(); }));
    EXPECT_EQ(pageSees->value, "undefined");
}

TEST_F(WebKitPageFrameTest, AScriptRunsInTheFrameItNamesAndSaysWhichFrameThatIs) {
    loadTop();
    auto top = waitForDocument(server.url("/top"));
    auto frame = waitForDocument(test::otherSite(server, "/frame"));
    ASSERT_TRUE(top && frame);
    auto run = [&](std::uint64_t frameID, const std::string& script) {
        std::optional<FrameScriptResult> result;
        page.evaluateScriptInFrame(frameID, script, [&](const FrameScriptResult& r) { result = r; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
        return result.value_or(FrameScriptResult{});
    };

    auto inFrame = run(frame->frame.frameID, "[location.href, typeof mirl]");
    ASSERT_TRUE(inFrame.frame);
    EXPECT_EQ(*inFrame.frame, frame->frame);
    EXPECT_EQ(inFrame.result.value, (JsonValue::array({test::otherSite(server, "/frame"), "object"})));

    auto inTop = run(top->frame.frameID, "document.title");
    ASSERT_TRUE(inTop.frame);
    EXPECT_TRUE(inTop.frame->mainFrame);
    EXPECT_EQ(inTop.result.value, "top");

    auto failing = run(frame->frame.frameID, "throw new Error('nope')");
    ASSERT_TRUE(failing.frame);
    ASSERT_TRUE(failing.result.error);
    EXPECT_NE(failing.result.error->find("nope"), std::string::npos);

    auto gone = run(frame->frame.frameID + top->frame.frameID + 12345, "1");
    EXPECT_FALSE(gone.frame);
    EXPECT_TRUE(gone.result.error);
}

TEST_F(WebKitPageFrameTest, UserScriptsRunInTheWorldsAndFramesTheyAskFor) {
    page.removeAllUserScripts();
    // Messages of one frame arrive in order: "done" follows "loaded".
    page.addUserScript(UserScript{"mirl.postMessage('loaded', location.href); mirl.postMessage('done', 0)",
                                  ScriptWorld::client, ScriptInjectionTime::documentEnd, true});
    page.addUserScript(UserScript{"window.fromTheBrowser = 'page world'", ScriptWorld::page,
                                  ScriptInjectionTime::documentStart, true});
    int done = 0;
    page.addScriptMessageHandler("done", [&](const ScriptMessage&) { ++done; });
    page.load(server.url("/top"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done == 1 && !page.isLoading(); }));
    // Only the top document ran the script; the frame sent nothing.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].body, server.url("/top"));

    std::optional<ScriptResult> seen;
    page.evaluateScript("window.fromTheBrowser", ScriptWorld::page, [&](const ScriptResult& r) { seen = r; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->value, "page world");

    // A name without a handler is dropped.
    page.removeScriptMessageHandler("loaded");
    page.reload();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done == 2; }));
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(WebKitPageFrameTest, AWindowOpenedByAScriptNamesItsFrameAsTheExtensionKnowsIt) {
    // Let the pages open windows without a gesture, so that both calls reach the browser.
    page.setJavaScriptCanOpenWindowsAutomatically(true);
    page.load(server.url("/opening-top"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return delegate.newWindows.size() >= 2; }));
    for (const auto& action : delegate.newWindows) {
        ASSERT_TRUE(action.address);
        EXPECT_EQ(action.target, NavigationTarget::newWindow);
        EXPECT_FALSE(action.userInitiated);
        ASSERT_TRUE(action.sourceFrame) << *action.address;
        bool top = *action.address == "mailto:top@example.com";
        EXPECT_EQ(action.sourceFrame->mainFrame, top) << *action.address;
        EXPECT_EQ(action.sourceFrame->origin, top ? "http://127.0.0.1:" + std::to_string(server.port())
                                                  : "http://localhost:" + std::to_string(server.port()));
    }
}
