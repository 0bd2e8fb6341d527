/*
 * Checks how an extension's request rules are read from its manifest, changed through
 * declarativeNetRequest calls, kept on disk and grouped for compiling. The fixture builds
 * DeclarativeNetRequestRules objects over one temporary directory, so a second object in the same
 * test acts as a restart that finds the first one's state. Calls go through a helper that turns
 * answers, changes and errors into text, and another helper sums up the rule groups in a short
 * string. The tests outside the fixture cover the parsing and compiling functions on their own.
 */
#include <gtest/gtest.h>

#include <map>

#include "ExtensionTestFiles.h"
#include "core/extensions/DeclarativeNetRequestRules.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Six entries, of which three count: the second "base", the reserved name "_dynamic" and the entry
// without an id are left out. Only "base" starts enabled, so the other two files matter once a
// call enables them.
const char* const manifestText = R"({"version": "1", "declarative_net_request": {"rule_resources": [
    {"id": "base", "enabled": true, "path": "base.json"},
    {"id": "extra", "enabled": false, "path": "extra.json"},
    {"id": "broken", "enabled": false, "path": "broken.json"},
    {"id": "base", "enabled": false, "path": "again.json"},
    {"id": "_dynamic", "enabled": true, "path": "reserved.json"},
    {"enabled": true, "path": "nameless.json"}]}})";

// The extension's files, by path. "base" has one rule and "extra" two, which the static rule
// counts below rely on; broken.json is cut off so that it can't be parsed.
const std::map<std::string, std::string> extensionFiles = {
    {"base.json", R"([{"id": 1, "action": {"type": "block"}, "condition": {"urlFilter": "ads"}}])"},
    {"extra.json", R"([{"id": 1, "action": {"type": "block"}, "condition": {"urlFilter": "x"}},
                       {"id": 2, "action": {"type": "block"}, "condition": {"urlFilter": "y"}}])"},
    {"broken.json", "[1"},
};

// GoogleTest makes a new fixture for each TEST_F, so kept state passes between objects within a
// test but not from one test to the next.
class DeclarativeNetRequestRulesTest : public ::testing::Test {
protected:
    // Each call builds a new object over the same directory. Passing another manifest plays an
    // updated extension that finds the old state.
    std::unique_ptr<DeclarativeNetRequestRules> make(const char* manifest = manifestText) {
        // The reader captures nothing, since the map has static lifetime, so it stays valid for as
        // long as the object keeps it. No value means there is no such file.
        return std::make_unique<DeclarativeNetRequestRules>(
            parseJson(manifest), root.path(), [](const std::string& path) -> std::optional<std::string> {
                auto found = extensionFiles.find(path);
                if (found == extensionFiles.end()) return std::nullopt;
                return found->second;
            });
    }

    static std::string perform(DeclarativeNetRequestRules& rules, const std::string& name,
                               const char* argument = "null") {
        try {
            auto outcome = rules.perform("declarativeNetRequest." + name, parseJson(argument));
            // "changed " marks the calls whose outcome says the rules are different now, which a
            // null result alone wouldn't show.
            return (outcome.changed ? "changed " : "") + writeJson(outcome.result);
        } catch (const std::exception& error) {
            return std::string("error: ") + error.what();
        }
    }

    // The groups to compile as "name:id,id name:…".
    static std::string groups(const DeclarativeNetRequestRules& rules) {
        // A group without rules still appears, as its name and a colon: "base:1 _dynamic:
        // _session:" is one static rule and two empty groups.
        std::string text;
        for (const auto& group : rules.rules()) {
            text += (text.empty() ? "" : " ") + group.name + ":";
            for (std::size_t i = 0; i < group.rules.size(); ++i)
                text += (i ? "," : "") + std::to_string(group.rules[i]["id"].asInteger());
        }
        return text;
    }

    TempDir root;
};

TEST(DeclarativeNetRequestRulesets, TheManifestsRulesetsWithAnIdAndAPath) {
    auto rulesets = declarativeNetRequestRulesets(parseJson(manifestText));
    std::vector<DeclarativeNetRequestRuleset> expected = {
        {"base", true, "base.json"}, {"extra", false, "extra.json"}, {"broken", false, "broken.json"}};
    // The first entry with an id wins: "base" stays enabled with base.json, not disabled with
    // again.json.
    EXPECT_EQ(rulesets, expected);
    // A list where an object belongs gives no rulesets and doesn't throw.
    EXPECT_TRUE(declarativeNetRequestRulesets(parseJson(R"({"declarative_net_request": []})")).empty());
}

TEST(DeclarativeNetRequestRulesets, ARulesetFileIsAListOfRules) {
    EXPECT_EQ(readDeclarativeNetRequestRuleset(R"([{"id": 1}, {"id": 2}])").size(), 2u);
    EXPECT_TRUE(readDeclarativeNetRequestRuleset("[]").empty());
    // One element that isn't an object, as in "[1, {}]", refuses the whole file, and so does empty
    // text.
    for (const char* text : {"[1", "{}", "[1, {}]", "", "null"})
        EXPECT_THROW(readDeclarativeNetRequestRuleset(text), std::runtime_error) << text;
}

// Each call's answer, and the documented refusals that change nothing.
TEST_F(DeclarativeNetRequestRulesTest, CallsAnswerAndRefuseAsDocumented) {
    auto rules = make();
    struct Case {
        const char* call;
        const char* argument;
        const char* answer;
    };
    // The rows share one object and build on each other. The available count is 29999 while "base"
    // takes one rule and 29998 once "extra" with its two replaces it, both adding up to 30000.
    // Dynamic rules go from 5,6 to 6,5, because the removed 5 is added again at the end; removing
    // the unknown id 40 is no error. The refused ruleset calls leave "extra" enabled.
    const Case cases[] = {
        {"getEnabledRulesets", "null", R"(["base"])"},
        {"getAvailableStaticRuleCount", "null", "29999"},
        {"getDynamicRules", "null", "[]"},
        {"updateDynamicRules", R"({"addRules": [{"id": 5, "action": {"type": "block"}, "condition": {}},
                                                  {"id": 6, "action": {"type": "allow"}, "condition": {}}]})",
         "changed null"},
        {"getDynamicRules", R"({"ruleIds": [6, 9]})",
         R"([{"id":6,"action":{"type":"allow"},"condition":{}}])"},
        {"updateDynamicRules", R"({"addRules": [{"id": 5}]})",
         "error: Rule with id 5 does not have a unique ID."},
        {"updateDynamicRules", R"({"addRules": [{"id": 7}, {"id": 7}]})",
         "error: Rule with id 7 does not have a unique ID."},
        {"updateDynamicRules", R"({"addRules": [{"id": 0}]})", "error: Rule at index 0 has no valid id."},
        {"updateDynamicRules", R"({"addRules": [{}]})", "error: Rule at index 0 has no valid id."},
        {"updateDynamicRules", R"({"removeRuleIds": ["5"]})",
         "error: Wrong arguments for declarativeNetRequest.updateDynamicRules."},
        // Removal comes first: an id removed may be added again in the same call.
        {"updateDynamicRules", R"({"removeRuleIds": [5, 40], "addRules": [{"id": 5, "priority": 2}]})",
         "changed null"},
        {"getDynamicRules", "null",
         R"([{"id":6,"action":{"type":"allow"},"condition":{}},{"id":5,"priority":2}])"},
        {"updateSessionRules", R"({"addRules": [{"id": 5}]})", "changed null"},
        {"getSessionRules", "null", R"([{"id":5}])"},
        {"updateEnabledRulesets", R"({"enableRulesetIds": ["extra"], "disableRulesetIds": ["base"]})",
         "changed null"},
        {"getEnabledRulesets", "null", R"(["extra"])"},
        {"getAvailableStaticRuleCount", "null", "29998"},
        {"updateEnabledRulesets", R"({"enableRulesetIds": ["nowhere"]})",
         "error: Invalid ruleset id: nowhere."},
        {"updateEnabledRulesets", R"({"disableRulesetIds": ["_dynamic"]})",
         "error: Invalid ruleset id: _dynamic."},
        {"getEnabledRulesets", "null", R"(["extra"])"},
        {"isRegexSupported", R"({"regex": "^https?://a\\.example/"})", R"({"isSupported":true})"},
        {"isRegexSupported", R"({"regex": "(a"})", R"({"isSupported":false,"reason":"syntaxError"})"},
        {"isRegexSupported", "{}", "error: Wrong arguments for declarativeNetRequest.isRegexSupported."},
        {"getMatchedRules", "null",
         "error: unsupported extension API: declarativeNetRequest.getMatchedRules"},
    };
    // Messages carry the call and its argument, since several rows make the same call.
    for (const auto& c : cases)
        EXPECT_EQ(perform(*rules, c.call, c.argument), c.answer) << c.call << " " << c.argument;
    // Ids are unique within a group only: the static, dynamic and session rules all have an id 5 or 1.
    EXPECT_EQ(groups(*rules), "extra:1,2 _dynamic:6,5 _session:5");
}

TEST_F(DeclarativeNetRequestRulesTest, DynamicRulesAndEnabledRulesetsOutliveARestartSessionRulesDont) {
    {
        // The first session, closed by the block's end before the next object reads the directory.
        // It leaves both static rulesets enabled, "base" by the manifest and "extra" by the call.
        auto rules = make();
        perform(*rules, "updateDynamicRules", R"({"addRules": [{"id": 3}]})");
        perform(*rules, "updateSessionRules", R"({"addRules": [{"id": 4}]})");
        perform(*rules, "updateEnabledRulesets", R"({"enableRulesetIds": ["extra"]})");
    }
    auto again = make();
    // Rule 3 and the enabled "extra" come back from disk; session rule 4 doesn't, though its group
    // is still listed.
    EXPECT_EQ(groups(*again), "base:1 extra:1,2 _dynamic:3 _session:");
    EXPECT_EQ(perform(*again, "getSessionRules"), "[]");

    // An update of the extension starts again from its manifest's rulesets and keeps its rules.
    auto updated = make(R"({"version": "2", "declarative_net_request": {"rule_resources": [
        {"id": "base", "enabled": false, "path": "base.json"}, {"id": "extra", "enabled": true, "path": "extra.json"}]}})");
    // The kept state had both rulesets enabled. With version "2" the new manifest's choice
    // replaces it, so "base" is gone here, while dynamic rule 3 stays.
    EXPECT_EQ(groups(*updated), "extra:1,2 _dynamic:3 _session:");
}

TEST_F(DeclarativeNetRequestRulesTest, AnUnreadableRulesetIsReportedAndGivesNoRules) {
    auto rules = make();
    // The broken ruleset isn't enabled yet, so its file hasn't been reported.
    EXPECT_TRUE(rules->takeProblems().empty());
    // Enabling succeeds even though the file can't be parsed; the failure shows up as a problem
    // and not as the call's error.
    EXPECT_EQ(perform(*rules, "updateEnabledRulesets", R"({"enableRulesetIds": ["broken"]})"),
              "changed null");
    auto problems = rules->takeProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("“broken”"), std::string::npos) << problems[0];
    // Taking the problems also clears them, so each is handed out once.
    EXPECT_TRUE(rules->takeProblems().empty());
    // The unreadable ruleset keeps its place among the groups with no rules, and "base" is
    // unaffected.
    EXPECT_EQ(groups(*rules), "base:1 broken: _dynamic: _session:");
}

TEST_F(DeclarativeNetRequestRulesTest, KeptStateThatCantBeReadIsSetAside) {
    // Written before make(), so the object finds a state file that breaks off in the middle of a
    // list.
    writeTestFile(root / "request-rules.json", "{\"dynamicRules\": [");
    auto rules = make();
    // The object starts as if nothing had been kept, with the manifest's own choice of rulesets.
    EXPECT_EQ(groups(*rules), "base:1 _dynamic: _session:");
    // Files are counted by prefix because the rest of the name isn't fixed. Exactly one shows that
    // the unreadable state was kept under another name.
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(root.path()))
        if (entry.path().filename().string().starts_with("request-rules-unreadable-")) ++aside;
    EXPECT_EQ(aside, 1u);
}

TEST_F(DeclarativeNetRequestRulesTest, AFailedWriteKeepsTheRulesAsTheyWere) {
    // Nothing creates the directory "gone", so the state can't be written there. The reader finds
    // no files, which doesn't matter to dynamic rules.
    auto rules = std::make_unique<DeclarativeNetRequestRules>(
        parseJson(manifestText), root / "gone", [](const std::string&) { return std::nullopt; });
    // Only the prefix is checked, as the rest of the message isn't what this test is about.
    EXPECT_TRUE(perform(*rules, "updateDynamicRules", R"({"addRules": [{"id": 3}]})").starts_with("error: "));
    // The new rule must not stay in memory when it couldn't be stored, or the session would show a
    // rule that a restart loses.
    EXPECT_EQ(perform(*rules, "getDynamicRules"), "[]");
}

TEST_F(DeclarativeNetRequestRulesTest, TheLimitsHold) {
    auto rules = make();
    std::string many = R"({"addRules": [)";
    // Ids run from 1 to one above the limit, all valid and unique, so the count is the only reason
    // left to refuse. The comma goes before each rule but the first.
    for (std::size_t id = 1; id <= dnrMaxSessionRules + 1; ++id)
        many += (id > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(id) + "}";
    many += "]}";
    EXPECT_EQ(perform(*rules, "updateSessionRules", many.c_str()), "error: Session rule count exceeded.");
    std::string regex = R"({"addRules": [)";
    // Each rule has a regexFilter, so the regex rules alone go one over their own limit.
    for (std::size_t id = 1; id <= dnrMaxRegexRules + 1; ++id)
        regex += (id > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(id) +
                 R"(,"condition":{"regexFilter":"a"}})";
    regex += "]}";
    EXPECT_EQ(perform(*rules, "updateDynamicRules", regex.c_str()),
              "error: Dynamic rule count for regex rules exceeded.");
    // The call is refused as a whole: the rules that would have fitted under the limit aren't
    // added either.
    EXPECT_EQ(perform(*rules, "getDynamicRules"), "[]");
}

// The groups' ids are checked within each group, so one id in two groups compiles twice.
TEST(DeclarativeNetRequestGroups, IdsAreUniqueWithinAGroup) {
    auto rule = parseJson(R"({"id": 1, "action": {"type": "block"}, "condition": {"urlFilter": "ads"}})");
    auto compilation = compileDeclarativeNetRequestRules(
        std::vector<DeclarativeNetRequestRuleGroup>{{"base", {rule}}, {"_dynamic", {rule, rule}}},
        "webkit-extension://abc/");
    // Three rules go in. The one in "base" and the first in "_dynamic" are accepted despite the
    // same id; the second in "_dynamic" repeats an id of its own group and is refused.
    EXPECT_EQ(compilation.acceptedRules, 2u);
    ASSERT_EQ(compilation.refused.size(), 1u);
    // A refusal names its ruleset as well as the rule, since the id 1 alone would fit both groups.
    EXPECT_EQ(compilation.refused[0].ruleset, "_dynamic");
    EXPECT_EQ(compilation.refused[0].ruleID, 1);
}

}  // namespace
}  // namespace mirl
