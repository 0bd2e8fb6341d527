/*
 * Runs declarativeNetRequest calls against real rule and match stores, with the test standing in
 * for the engine that applies the rules. The first test keeps the engine's callback and decides
 * when and how it finishes, which shows that a change stays unanswered until then. The second
 * reads a log of two matches under different permissions and filters. The stores are reached
 * through pointers fetched by getters, so a test can take the rules away while the table lives on.
 */
#include <gtest/gtest.h>

#include "ApiCalls.h"
#include "core/extensions/DeclarativeNetRequestMatches.h"
#include "core/extensions/DeclarativeNetRequestRules.h"
#include "core/extensions/api/DeclarativeNetRequestApi.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;

TEST(DeclarativeNetRequestApi, AChangeIsAnsweredOnceTheEngineTookTheRules) {
    TempDir root;
    // The manifest names no rulesets and the file reader finds nothing, so the rules here are the
    // session rules the calls add.
    auto rules = std::make_unique<DeclarativeNetRequestRules>(
        parseJson(R"({"version": "1"})"), root.path(), [](const std::string&) { return std::nullopt; });
    std::function<void(std::optional<std::string>)> applied;
    ApiCalls calls(
        makeDeclarativeNetRequestApi({[&](const Uuid&) { return rules.get(); },
                                      [&](const Uuid&, std::function<void(std::optional<std::string>)> done) {
                                          // Keeping the callback instead of calling it leaves the
                                          // change pending.
                                          applied = std::move(done);
                                      }}));
    const std::string add =
        R"([{"addRules": [{"id": 1, "action": {"type": "block"}, "condition": {"urlFilter": "ads"}}]}])";
    EXPECT_EQ(calls.call("declarativeNetRequest.updateSessionRules", add), "no answer");
    // Calling an empty std::function throws, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE(applied);
    // std::nullopt means the engine took the rules; a string is the reason it didn't and becomes
    // the error's text.
    applied(std::nullopt);
    EXPECT_EQ(calls.latest(), "null");
    // Reading changes nothing: answered at once.
    EXPECT_EQ(parseJson(calls.call("declarativeNetRequest.getSessionRules", "[null]")).size(), 1u);
    // Cleared so that the first change's callback can't pass for the second's. If the removal
    // hands over none, the call below throws and the test fails.
    applied = nullptr;
    EXPECT_EQ(calls.call("declarativeNetRequest.updateSessionRules", R"([{"removeRuleIds": [1]}])"),
              "no answer");
    applied("The request rules couldn’t be compiled: broken");
    EXPECT_EQ(calls.latest(), "error: The request rules couldn’t be compiled: broken");
    EXPECT_EQ(calls.fromContentScript("declarativeNetRequest.getSessionRules", "[null]"),
              "error: unsupported extension API: declarativeNetRequest.getSessionRules");
    // Without either permission the extension has no rules.
    rules.reset();
    // The test never sets the record's permissions, so this refusal follows from the getter giving
    // null for the rules.
    EXPECT_EQ(calls.call("declarativeNetRequest.getSessionRules", "[null]"),
              "error: The extension has no “declarativeNetRequest” permission.");
}

// getMatchedRules reads the extension's matches with the feedback permission, or with activeTab
// for the tab it names; without either, or for another filter's shape, it is refused.
TEST(DeclarativeNetRequestApi, MatchedRulesNeedTheFeedbackPermissionOrTheNamedActiveTab) {
    TempDir root;
    auto rules = std::make_unique<DeclarativeNetRequestRules>(
        parseJson(R"({"version": "1"})"), root.path(), [](const std::string&) { return std::nullopt; });
    DeclarativeNetRequestMatchLog log;
    // A fixed time in milliseconds keeps the expected text exact: 2000 before it is 1699999998000
    // and 1000 before it is 1699999999000.
    const double now = 1'700'000'000'000;
    log.record({1, "base", "block"}, 7, now - 2000);
    log.record({2, "_session", "allow"}, 8, now - 1000);
    // The engine function does nothing and never calls back, yet each case expects an answer at
    // once: reading matches doesn't wait for the engine.
    ApiCalls calls(makeDeclarativeNetRequestApi({[&](const Uuid&) { return rules.get(); },
                                                 [](const Uuid&, std::function<void(std::optional<std::string>)>) {},
                                                 [&](const Uuid&) { return &log; }, [&] { return now; }}));
    const std::string refused =
        "error: The extension must have the declarativeNetRequestFeedback permission or have activeTab "
        "granted for the specified tab ID in order to call this function.";
    // The two raw strings join into one JSON text, with the matches in the order they were
    // recorded.
    const std::string both =
        R"({"rulesMatchedInfo":[{"rule":{"ruleId":1,"rulesetId":"base"},"tabId":7,"timeStamp":1699999998000},)"
        R"({"rule":{"ruleId":2,"rulesetId":"_session"},"tabId":8,"timeStamp":1699999999000}]})";
    struct Case {
        std::vector<std::string> permissions;
        const char* args;
        std::string answer;
    };
    // The minTimeStamp row sets the bound to exactly the first match's time and expects only the
    // second, so the bound itself is left out. With activeTab alone, a tabId of -1 counts as
    // naming no tab and is refused. A tabId given as a string, or an argument that is no object,
    // gets the wrong-arguments error although the feedback permission is there.
    const Case cases[] = {
        {{"declarativeNetRequest", "declarativeNetRequestFeedback"}, "[null]", both},
        {{"declarativeNetRequest", "declarativeNetRequestFeedback"}, R"([{"tabId": 8}])",
         R"({"rulesMatchedInfo":[{"rule":{"ruleId":2,"rulesetId":"_session"},"tabId":8,"timeStamp":1699999999000}]})"},
        {{"declarativeNetRequest", "declarativeNetRequestFeedback"}, R"([{"minTimeStamp": 1699999998000}])",
         R"({"rulesMatchedInfo":[{"rule":{"ruleId":2,"rulesetId":"_session"},"tabId":8,"timeStamp":1699999999000}]})"},
        {{"declarativeNetRequest", "activeTab"}, R"([{"tabId": 7}])",
         R"({"rulesMatchedInfo":[{"rule":{"ruleId":1,"rulesetId":"base"},"tabId":7,"timeStamp":1699999998000}]})"},
        // activeTab reads a tab's matches only where the call names the tab.
        {{"declarativeNetRequest", "activeTab"}, "[null]", refused},
        {{"declarativeNetRequest", "activeTab"}, R"([{"tabId": -1}])", refused},
        {{"declarativeNetRequest"}, R"([{"tabId": 7}])", refused},
        {{"declarativeNetRequest", "declarativeNetRequestFeedback"}, R"([{"tabId": "7"}])",
         "error: Wrong arguments for declarativeNetRequest.getMatchedRules."},
        {{"declarativeNetRequest", "declarativeNetRequestFeedback"}, R"([5])",
         "error: Wrong arguments for declarativeNetRequest.getMatchedRules."},
    };
    for (const auto& c : cases) {
        // The cases share one table and one log, so only the permissions are replaced. Reading
        // must leave the log as it was, or the later rows would find no matches.
        calls.record.permissions = c.permissions;
        // The last permission is printed because it is the one that tells the permission sets
        // apart; each row must list at least one.
        EXPECT_EQ(calls.call("declarativeNetRequest.getMatchedRules", c.args), c.answer)
            << c.permissions.back() << " " << c.args;
    }
}

}  // namespace
}  // namespace mirl
