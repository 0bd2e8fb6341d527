#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/tabs/PageUserScripts.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RecordingPageDelegate.h"
#include "support/ShownWebPage.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// A real page with the browser's scripts, recording every message they post.
class PageUserScriptsWebTest : public ::testing::Test {
protected:
    struct Posted {
        std::string name;
        JsonValue body;
        ScriptMessageSender sender;
    };

    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        // Nine windows the page opens by itself as it loads, which the engine refuses.
        server.server.Get("/refused", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>refused</title></head><body><script>"
                            "window.opened = [];"
                            "for (let i = 1; i <= 9; ++i) opened.push(window.open('/popup' + i, '_blank'));"
                            "</script></body></html>",
                            "text/html");
        });
        server.start();
        shown.emplace(page, delegate);
        addPageUserScripts(page);
        addPageScriptMessageHandlers(page, [this](std::string_view name, const JsonValue& body,
                                                  const ScriptMessageSender& sender) {
            posted.push_back({std::string(name), body, sender});
        });
    }

    void TearDown() override { shown.reset(); }

    std::vector<std::string> tokens() const {
        std::vector<std::string> found;
        for (const auto& message : posted)
            if (message.name == scriptMessageName::blockedPopup) {
                const std::string* token = stringMember(message.body, "token");
                found.push_back(token ? *token : "");
            }
        return found;
    }

    // Runs `script` in the page's own world (the engine counts it as the user's doing).
    std::string pageValue(const std::string& script) {
        std::optional<std::string> answer;
        page.evaluateScript(script, ScriptWorld::page, [&](const ScriptResult& result) {
            answer = result.value ? writeJson(*result.value) : "error";
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return answer.has_value(); }));
        return answer.value_or("");
    }

    test::LoopbackServer server;
    WebKitPage page;
    test::RecordingPageDelegate delegate;
    std::optional<test::ShownWebPage> shown;
    std::vector<Posted> posted;
};

}  // namespace

// Each refused window is reported with its own token; a frame keeps the last eight, so the first
// of nine can't be opened later and the last one can, once.
TEST_F(PageUserScriptsWebTest, RefusedWindowsAreReportedAndTheLastEightCanBeOpenedOnce) {
    page.load(server.url("/refused"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tokens().size() == 9; }, 60))
        << posted.size() << " " << pageValue("JSON.stringify([document.title, opened.map(String), typeof window.__mirlOpenBlockedPopup])");
    EXPECT_EQ(pageValue("opened.every((w) => w === null)"), "true");
    auto found = tokens();
    for (const auto& token : found) EXPECT_TRUE(isBlockedPopupToken(token)) << token;
    std::sort(found.begin(), found.end());
    EXPECT_EQ(std::unique(found.begin(), found.end()), found.end()) << "a token came twice";
    for (const auto& message : posted) EXPECT_TRUE(message.sender.browserWorld && message.sender.mainFrame);

    const auto reported = tokens();
    const auto asked = delegate.newWindows.size();
    EXPECT_EQ(pageValue("window.__mirlOpenBlockedPopup('" + reported.front() + "')"), "false");
    EXPECT_EQ(delegate.newWindows.size(), asked);
    pageValue("window.__mirlOpenBlockedPopup('" + reported.back() + "'); 1");
    ASSERT_EQ(delegate.newWindows.size(), asked + 1);
    EXPECT_EQ(delegate.newWindows.back().address, server.url("/popup9"));
    // The page's own attempt to take the hook over changes nothing.
    EXPECT_EQ(pageValue("window.__mirlOpenBlockedPopup = null; typeof window.__mirlOpenBlockedPopup"),
              "\"function\"");
    EXPECT_EQ(pageValue("window.__mirlOpenBlockedPopup('" + reported.back() + "')"), "false");
    EXPECT_EQ(delegate.newWindows.size(), asked + 1);
}
