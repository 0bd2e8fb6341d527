#include <gtest/gtest.h>

#include "ApiCalls.h"
#include "core/extensions/DeclarativeNetRequestRules.h"
#include "core/extensions/api/DeclarativeNetRequestApi.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;

TEST(DeclarativeNetRequestApi, AChangeIsAnsweredOnceTheEngineTookTheRules) {
    TempDir root;
    auto rules = std::make_unique<DeclarativeNetRequestRules>(
        parseJson(R"({"version": "1"})"), root.path(), [](const std::string&) { return std::nullopt; });
    std::function<void(std::optional<std::string>)> applied;
    ApiCalls calls(
        makeDeclarativeNetRequestApi({[&](const Uuid&) { return rules.get(); },
                                      [&](const Uuid&, std::function<void(std::optional<std::string>)> done) {
                                          applied = std::move(done);
                                      }}));
    const std::string add =
        R"([{"addRules": [{"id": 1, "action": {"type": "block"}, "condition": {"urlFilter": "ads"}}]}])";
    EXPECT_EQ(calls.call("declarativeNetRequest.updateSessionRules", add), "no answer");
    ASSERT_TRUE(applied);
    applied(std::nullopt);
    EXPECT_EQ(calls.latest(), "null");
    // Reading changes nothing: answered at once.
    EXPECT_EQ(parseJson(calls.call("declarativeNetRequest.getSessionRules", "[null]")).size(), 1u);
    applied = nullptr;
    EXPECT_EQ(calls.call("declarativeNetRequest.updateSessionRules", R"([{"removeRuleIds": [1]}])"),
              "no answer");
    applied("The request rules couldn’t be compiled: broken");
    EXPECT_EQ(calls.latest(), "error: The request rules couldn’t be compiled: broken");
    EXPECT_EQ(calls.fromContentScript("declarativeNetRequest.getSessionRules", "[null]"),
              "error: unsupported extension API: declarativeNetRequest.getSessionRules");
    // Without either permission the extension has no rules.
    rules.reset();
    EXPECT_EQ(calls.call("declarativeNetRequest.getSessionRules", "[null]"),
              "error: The extension has no “declarativeNetRequest” permission.");
}

}  // namespace
}  // namespace mirl
