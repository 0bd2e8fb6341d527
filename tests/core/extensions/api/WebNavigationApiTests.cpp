/*
 * Asks for the frames of a tab through a callback the test holds back, which shows that the answer
 * waits until the frames are known. Refusals for a missing tab, wrong arguments, a content script
 * and a missing permission follow, each answered at once.
 */
#include <gtest/gtest.h>

#include "ApiCalls.h"
#include "core/extensions/api/WebNavigationApi.h"

namespace mirl {
namespace {

using namespace test;

TEST(WebNavigationApi, TheFramesOfATabAnswerItsQuestions) {
    std::function<void(std::optional<std::vector<InjectionFrame>>)> told;
    ApiCalls calls(makeWebNavigationApi(
        [&](std::int64_t tab, std::function<void(std::optional<std::vector<InjectionFrame>>)> done) {
            // No list at all means no such tab, which the API turns into the error for tab 7. Tab
            // 3 keeps its callback for the test to call.
            if (tab != 3) return done(std::nullopt);
            told = std::move(done);
        }));
    calls.record.permissions = {"webNavigation"};
    EXPECT_EQ(calls.call("webNavigation.getAllFrames", R"([{"tabId": 3}])"), "no answer");
    InjectionFrame top;
    top.url = "https://a.example/";
    told(std::vector<InjectionFrame>{top});
    auto frames = parseJson(calls.latest());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["url"].asString(), "https://a.example/");
    // The frame's number was never set above, so 0 comes from the defaults.
    EXPECT_EQ(frames[0]["frameId"].asInteger(), 0);
    EXPECT_EQ(calls.call("webNavigation.getAllFrames", R"([{"tabId": 7}])"), "error: No tab with id: 7.");
    // The tab's number is left out, so the arguments are refused.
    EXPECT_EQ(calls.call("webNavigation.getFrame", R"([{"frameId": 0}])"),
              "error: Wrong arguments for webNavigation.getFrame.");
    EXPECT_EQ(calls.fromContentScript("webNavigation.getAllFrames", R"([{"tabId": 3}])"),
              "error: unsupported extension API: webNavigation.getAllFrames");
    calls.record.permissions = {};
    EXPECT_EQ(calls.call("webNavigation.getAllFrames", R"([{"tabId": 3}])"),
              "error: The extension has no “webNavigation” permission.");
}

}  // namespace
}  // namespace mirl
