/*
 * Checks that tab and window calls are handed to one browser function with their name and
 * arguments, and that its result is the answer. Both groups share a table and the same access to
 * that function, which a test can fill in later. Calls the API leaves alone or refuses must not
 * reach it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ApiCalls.h"
#include "core/extensions/api/TabsApi.h"

namespace mirl {
namespace {

using namespace test;

using BrowserAnswer = std::function<JsonValue(const Uuid&, const std::string&, const JsonValue&)>;

TEST(TabsApi, TheBrowserAnswersTheTabAndWindowCalls) {
    BrowserAnswer browser;
    std::vector<std::string> asked;
    // The return type is spelled out so that the lambda gives browser itself and not a copy. It
    // starts empty, and the API built now finds the function assigned later.
    TabCallsAccess access = [&]() -> const BrowserAnswer& { return browser; };
    ApiCalls tabs(makeTabsApi("tabs", access));
    tabs.table.add(makeTabsApi("windows", access));
    EXPECT_EQ(tabs.call("tabs.query", "[{}]"), "error: unsupported extension API: tabs.query");
    browser = [&](const Uuid&, const std::string& api, const JsonValue& args) -> JsonValue {
        asked.push_back(api + " " + writeJson(args));
        // Thrown after the call was noted, so a failing call still counts in asked; its text comes
        // back as the caller's error.
        if (api == "tabs.get") throw ExtensionCallError("No tab with id: 5.");
        return JsonValue::array();
    };
    EXPECT_EQ(tabs.call("tabs.query", R"([{"active": true}])"), "[]");
    EXPECT_EQ(tabs.call("windows.getAll", "[{}]"), "[]");
    EXPECT_EQ(tabs.call("tabs.get", "[5]"), "error: No tab with id: 5.");
    EXPECT_EQ(asked, (std::vector<std::string>{R"(tabs.query [{"active":true}])", "windows.getAll [{}]",
                                               "tabs.get [5]"}));
    // Content scripts reach neither, as in other browsers.
    EXPECT_EQ(tabs.fromContentScript("tabs.query", "[{}]"), "error: unsupported extension API: tabs.query");
    // A tab's messages and ports, and the calling tab, are the engine's.
    for (const char* api : {"tabs.sendMessage", "tabs.connect", "tabs.getCurrent"})
        EXPECT_EQ(tabs.call(api, "[]"), "not taken") << api;
    // The content script's call and the three left to the engine added nothing to the three above.
    EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
}  // namespace mirl
