/*
 * Checks how extension network rules written as JSON become the JSON rule list of the
 * content-blocking engine. Rule texts go through rulesOf into compileDeclarativeNetRequestRules,
 * which gives back a list and a set of refusals; the tests parse that list again and look at its
 * triggers and actions. The URL-filter and regular-expression helpers are also called on their
 * own. Tests of successful translation pass an engine that applies every action, while the tests
 * of refusals leave that argument out and get the default engine. The tests share only constants,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include "core/extensions/DeclarativeNetRequest.h"

namespace mirl {
namespace {

constexpr std::string_view base = "webkit-extension://abc/";

std::vector<JsonValue> rulesOf(std::string_view json) { return parseJson(json).asArray(); }

// An engine that applies every action, for what each becomes.
constexpr DeclarativeNetRequestEngine everyAction{true, true};

// Compiles with everyAction and expects that nothing is refused, then parses the rule list so that
// callers can index it. The check is an EXPECT because gtest's ASSERT macros can only return from
// void functions.
JsonValue compiled(std::string_view json) {
    auto compilation = compileDeclarativeNetRequestRules(rulesOf(json), base, everyAction);
    // gtest evaluates the streamed message only when the check fails, so front() is reached only
    // when there is a refusal to read.
    EXPECT_TRUE(compilation.refused.empty()) << json << ": " << compilation.refused.front().reason;
    return parseJson(compilation.ruleList);
}

TEST(DeclarativeNetRequest, URLFiltersBecomeTheEnginesPatterns) {
    struct Case {
        const char* filter;
        const char* pattern;
    };
    // A leading "||" stands for the start of the host or of one of its subdomains, a single "|"
    // for an end of the address, "*" for any run and "^" for one separator. At the end of a filter
    // "^" may also match the end of the address, which is why "||ads.example^" closes with an
    // optional group and "x^|" with "?". In "a^b" the separator must be there. Other characters
    // that mean something in a regular expression are escaped.
    const Case cases[] = {
        {"ads", "ads"},
        {"||ads.example^", "^[^:]+://+([^/:]+\\.)?ads\\.example([^a-zA-Z0-9_.%-].*)?$"},
        {"|https://a.example/", "^https://a\\.example/"},
        {"/banner.gif|", "/banner\\.gif$"},
        {"a^b", "a[^a-zA-Z0-9_.%-]b"},
        {"x^|", "x[^a-zA-Z0-9_.%-]?$"},
        {"*/ad/*.png", ".*/ad/.*\\.png"},
        {"a+b?(c)[d]{e}$", "a\\+b\\?\\(c\\)\\[d\\]\\{e\\}\\$"},
    };
    for (const auto& c : cases) EXPECT_EQ(declarativeNetRequestURLPattern(c.filter), c.pattern) << c.filter;
    // Refused are the empty filter, a bar between other characters, text outside ASCII, and
    // filters made of anchors alone, which leave nothing to match.
    const char* refused[] = {"", "a|b", "caf\xc3\xa9", "|", "||", "|||"};
    for (const char* filter : refused) {
        // Declared inside the loop so that each filter has to supply its own reason; one left over
        // from the filter before would hide a missing one.
        std::string reason;
        EXPECT_FALSE(declarativeNetRequestURLPattern(filter, &reason)) << filter;
        EXPECT_FALSE(reason.empty()) << filter;
    }
}

TEST(DeclarativeNetRequest, OnlyRegularExpressionsTheEngineReadsAreSupported) {
    struct Case {
        const char* regex;
        bool supported;
    };
    // Classes, groups, "?", "*", "+" and escaped punctuation pass, with "^" only at the start and
    // "$" only at the end. Alternation, counted repeats, "\d", "(?:" groups, unclosed brackets and
    // a quantifier with nothing to repeat don't. "^a(b(c)?)*$" shows that a quantifier may follow
    // a group which itself ends in a quantified group, while "a**" is refused.
    const Case cases[] = {
        {"^https?://[^/]+/ads/", true},
        {"(a|b)", false},
        {"a{2}", false},
        {"\\d+", false},
        {"\\.js$", true},
        {"a$b", false},
        {"^a(b(c)?)*$", true},
        {"(?:x)", false},
        {"[a-z", false},
        {"*a", false},
        {"a**", false},
        {"caf\xc3\xa9", false},
        {"[^/]\\/x", true},
        {"a^", false},
        {"(", false},
    };
    for (const auto& c : cases) {
        auto support = declarativeNetRequestRegexSupport(c.regex);
        EXPECT_EQ(support.isSupported, c.supported) << c.regex;
        // The reason is looked at only for refused expressions. Each of them reports
        // "syntaxError", even one like "(a|b)" that is valid in other dialects.
        if (!c.supported) {
            EXPECT_EQ(support.reason, std::string("syntaxError")) << c.regex;
        }
    }
}

// Each condition is put into an allow rule, because allow compiles without a clearing rule in
// front of it. The triggers in the list are then those of the condition alone.
TEST(DeclarativeNetRequest, ConditionsBecomeTriggers) {
    struct Case {
        const char* name;
        const char* condition;
        // The triggers expected, in order, as one JSON array; a single condition can need several
        // engine rules.
        const char* triggers;
    };
    // Frames explain the splits: sub_frame is a document with the load context child-frame, and
    // that context would narrow the other types if they shared its trigger. With main_frame and
    // sub_frame both present no context is needed, so "document" joins the rest. Request domains
    // and methods also give one trigger for each value. Domains are lowercased and end in "[:/]",
    // so "a.example" doesn't match "a.example.org". One extension type can be two engine types, as
    // "image" is "image" and "svg-document".
    const Case cases[] = {
        {"no resource types leaves out top-level documents", R"({"urlFilter":"ads"})",
         R"([{"url-filter":"ads","resource-type":["fetch","font","image","media","other","ping","raw","script","style-sheet","svg-document","websocket"]},{"url-filter":"ads","resource-type":["document"],"load-context":["child-frame"]}])"},
        {"pages only", R"({"urlFilter":"ads","resourceTypes":["main_frame"]})",
         R"([{"url-filter":"ads","resource-type":["document"],"load-context":["top-frame"]}])"},
        {"every type", R"({"urlFilter":"ads","excludedResourceTypes":[]})", R"([{"url-filter":"ads"}])"},
        {"scripts and frames", R"({"resourceTypes":["script","sub_frame","main_frame"]})",
         R"([{"url-filter":".*","resource-type":["document","script"]}])"},
        {"case sensitive third party",
         R"({"urlFilter":"Ad","isUrlFilterCaseSensitive":true,"domainType":"thirdParty","resourceTypes":["image"]})",
         R"([{"url-filter":"Ad","url-filter-is-case-sensitive":true,"resource-type":["image","svg-document"],"load-type":["third-party"]}])"},
        {"request domains", R"({"requestDomains":["A.example","b.example"],"resourceTypes":["image"]})",
         R"([{"url-filter":"^[^:]+://+([^/:]+\\.)?a\\.example[:/]","resource-type":["image","svg-document"]},{"url-filter":"^[^:]+://+([^/:]+\\.)?b\\.example[:/]","resource-type":["image","svg-document"]}])"},
        {"a request domain and a path",
         R"({"urlFilter":"/ads/","requestDomains":["a.example"],"resourceTypes":["script"]})",
         R"([{"url-filter":"^[^:]+://+([^/:]+\\.)?a\\.example([:/].*)?/ads/","resource-type":["script"]}])"},
        {"initiators", R"({"initiatorDomains":["site.example"],"resourceTypes":["script"]})",
         R"([{"url-filter":".*","resource-type":["script"],"if-frame-url":["^[^:]+://+([^/:]+\\.)?site\\.example[:/]"]}])"},
        {"excluded initiators by their old name",
         R"({"excludedDomains":["site.example"],"resourceTypes":["script"]})",
         R"([{"url-filter":".*","resource-type":["script"],"unless-frame-url":["^[^:]+://+([^/:]+\\.)?site\\.example[:/]"]}])"},
        {"methods", R"({"requestMethods":["POST","put"],"resourceTypes":["xmlhttprequest"]})",
         R"([{"url-filter":".*","resource-type":["fetch","raw"],"request-method":"post"},{"url-filter":".*","resource-type":["fetch","raw"],"request-method":"put"}])"},
        {"a regular expression", R"({"regexFilter":"^https?://x/[0-9]+$","resourceTypes":["image"]})",
         R"([{"url-filter":"^https?://x/[0-9]+$","resource-type":["image","svg-document"]}])"},
    };
    for (const auto& c : cases) {
        auto list =
            compiled(std::string(R"([{"id":1,"action":{"type":"allow"},"condition":)") + c.condition + "}]");
        JsonValue triggers = JsonValue::array();
        for (const auto& rule : list.asArray()) triggers.push_back(rule["trigger"]);
        // Both sides are written by writeJson, so the spacing of the table's text doesn't matter.
        EXPECT_EQ(writeJson(triggers), writeJson(parseJson(c.triggers))) << c.name;
    }
    // Excluding every method but one leaves that one.
    auto list = compiled(
        R"([{"id":1,"action":{"type":"block"},"condition":{"excludedRequestMethods":["connect","delete","get","head","options","patch","put"],"resourceTypes":["image"]}}])");
    // The block rule comes second, after the rule that clears earlier decisions. The size is
    // asserted because the next line indexes the list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["trigger"]["request-method"].asString(), "post");
}

TEST(DeclarativeNetRequest, ActionsBecomeTheEnginesActions) {
    struct Case {
        const char* name;
        const char* action;
        const char* condition;
        const char* engine;
    };
    // The rules give no priority, so the "priority":1 expected of modify-headers is the default.
    // Where a pattern holds a parenthesis followed by a quote, as "(.*)" does at its end, the raw
    // string needs the delimiter j, or it would end there.
    const Case cases[] = {
        {"block", R"({"type":"block"})", "{}", R"({"type":"block"})"},
        {"allow", R"({"type":"allow"})", "{}", R"({"type":"ignore-previous-rules"})"},
        {"upgrade", R"({"type":"upgradeScheme"})", "{}", R"({"type":"make-https"})"},
        {"redirect to an address", R"({"type":"redirect","redirect":{"url":"https://b.example/x"}})", "{}",
         R"({"type":"redirect","redirect":{"url":"https://b.example/x"}})"},
        {"redirect to the extension", R"({"type":"redirect","redirect":{"extensionPath":"/blocked.html"}})",
         "{}", R"({"type":"redirect","redirect":{"url":"webkit-extension://abc/blocked.html"}})"},
        {"redirect by substitution",
         R"({"type":"redirect","redirect":{"regexSubstitution":"https://b.example/\\1"}})",
         R"j({"regexFilter":"^https://a\\.example/(.*)"})j",
         R"({"type":"redirect","redirect":{"regex-substitution":"https://b.example/\\1"}})"},
        {"redirect by transform",
         R"({"type":"redirect","redirect":{"transform":{"scheme":"https","queryTransform":{"removeParams":["utm"],"addOrReplaceParams":[{"key":"a","value":"b","replaceOnly":true}]}}}})",
         "{}",
         R"({"type":"redirect","redirect":{"transform":{"scheme":"https","query-transform":{"remove-params":["utm"],"add-or-replace-params":[{"key":"a","value":"b","replace-only":true}]}}}})"},
        {"headers",
         R"({"type":"modifyHeaders","requestHeaders":[{"header":"referer","operation":"remove"}],"responseHeaders":[{"header":"x-a","operation":"set","value":"1"}]})",
         "{}",
         R"({"type":"modify-headers","priority":1,"request-headers":[{"operation":"remove","header":"referer"}],"response-headers":[{"operation":"set","header":"x-a","value":"1"}]})"},
    };
    for (const auto& c : cases) {
        auto list = compiled(std::string(R"([{"id":7,"action":)") + c.action + R"(,"condition":)" +
                             c.condition + R"(}])");
        // A condition of {} can expand to several engine rules, so the size is only bounded from
        // below. The checks look at the last rule for the action and at the first for the
        // clearing.
        ASSERT_GE(list.size(), 1u) << c.name;
        // A deciding rule first clears what lower rules decided.
        const auto& last = list[list.size() - 1];
        EXPECT_EQ(writeJson(last["action"]), writeJson(parseJson(c.engine))) << c.name;
        std::string type = parseJson(c.engine)["type"].asString();
        // Allow and modify-headers get no clearing rule, so for them the first rule already has
        // the action's own type.
        bool clears = type == "block" || type == "redirect" || type == "make-https";
        EXPECT_EQ(list[0]["action"]["type"].asString(), clears ? "ignore-previous-rules" : type) << c.name;
    }

    // For allowAllRequests the urlFilter describes the page and not the request. It therefore
    // moves to if-top-url, and url-filter becomes ".*" so that the rule covers whatever that page
    // loads.
    auto allowAll = compiled(
        R"([{"id":1,"action":{"type":"allowAllRequests"},"condition":{"urlFilter":"||trusted.example^","resourceTypes":["main_frame"]}}])");
    ASSERT_EQ(allowAll.size(), 1u);
    EXPECT_EQ(allowAll[0]["trigger"]["url-filter"].asString(), ".*");
    EXPECT_EQ(allowAll[0]["trigger"]["if-top-url"][0].asString(),
              "^[^:]+://+([^/:]+\\.)?trusted\\.example([^a-zA-Z0-9_.%-].*)?$");
    EXPECT_EQ(allowAll[0]["action"]["type"].asString(), "ignore-previous-rules");
}

// The engine lets the last matching rule decide: rules go lowest priority first, and at one
// priority allow, allowAllRequests, block, upgradeScheme and redirect in rising strength.
TEST(DeclarativeNetRequest, TheRuleOfTheHighestPriorityDecides) {
    auto compilation = compileDeclarativeNetRequestRules(rulesOf(R"([
        {"id":1,"priority":5,"action":{"type":"block"},"condition":{"urlFilter":"a","resourceTypes":["image"]}},
        {"id":2,"priority":5,"action":{"type":"allow"},"condition":{"urlFilter":"b","resourceTypes":["image"]}},
        {"id":3,"priority":1,"action":{"type":"allow"},"condition":{"urlFilter":"c","resourceTypes":["image"]}},
        {"id":4,"priority":5,"action":{"type":"redirect","redirect":{"url":"https://x.example/"}},"condition":{"urlFilter":"d","resourceTypes":["image"]}},
        {"id":5,"priority":9,"action":{"type":"upgradeScheme"},"condition":{"urlFilter":"e","resourceTypes":["image"]}}
    ])"),
                                                         base, everyAction);
    ASSERT_TRUE(compilation.refused.empty());
    EXPECT_EQ(compilation.acceptedRules, 5u);
    auto list = parseJson(compilation.ruleList);
    std::vector<std::string> order;
    // Collects the url-filter of each rule that came from the extension. Clearing rules have the
    // same engine type as allow rules, so the two allow rules, "b" and "c", are let through by
    // their filters.
    for (const auto& rule : list.asArray())
        if (rule["action"]["type"].asString() != "ignore-previous-rules" ||
            rule["trigger"]["url-filter"].asString() == "b" ||
            rule["trigger"]["url-filter"].asString() == "c")
            order.push_back(rule["trigger"]["url-filter"].asString());
    // Priority 1 comes first with "c". At priority 5 follow redirect "d", block "a" and then allow
    // "b", which decides among them by being last. Priority 9 ends the list with "e".
    EXPECT_EQ(order, (std::vector<std::string>{"c", "d", "a", "b", "e"}));
    // engineRules counts what stands in the list, clearing rules included, whereas acceptedRules
    // counts the extension's own five.
    EXPECT_EQ(compilation.engineRules, list.size());
}

TEST(DeclarativeNetRequest, RulesTheEngineCantExpressAreRefusedWithTheirIds) {
    struct Case {
        const char* rule;
        // The id the refusal carries. It is 0 for a value that isn't an object and so has no id to
        // report.
        std::int64_t id;
        // A piece of the reason rather than all of it, so the rest of the wording may change.
        const char* reasonPart;
    };
    // The default engine is used here, and it doesn't apply redirects or header changes. Rules 11
    // to 16 must still be refused for their own mistakes, so a rule's validity has to be judged
    // before the engine's abilities. Rule 18 fails because "||" and requestDomains would both fix
    // the host; an unanchored path such as "/ads/" can be combined with domains.
    const Case cases[] = {
        {R"({"id":1})", 1, "no action type"},
        {R"({"id":0,"action":{"type":"block"}})", 0, "id of 1 or more"},
        {R"({"id":2,"priority":0,"action":{"type":"block"}})", 2, "priority"},
        {R"({"id":3,"action":{"type":"explode"}})", 3, "no action type"},
        {R"({"id":4,"action":{"type":"block"},"condition":{"urlFilter":"a","regexFilter":"b"}})", 4, "both"},
        {R"j({"id":5,"action":{"type":"block"},"condition":{"regexFilter":"(a|b)"}})j", 5, "regexFilter"},
        {R"({"id":6,"action":{"type":"block"},"condition":{"excludedRequestDomains":["a.example"]}})", 6,
         "excludedRequestDomains"},
        {R"({"id":7,"action":{"type":"block"},"condition":{"tabIds":[1]}})", 7, "tabs"},
        {R"({"id":8,"action":{"type":"block"},"condition":{"resourceTypes":[]}})", 8, "empty"},
        {R"({"id":9,"action":{"type":"block"},"condition":{"resourceTypes":["bogus"]}})", 9,
         "no resource type"},
        {R"({"id":10,"action":{"type":"block"},"condition":{"initiatorDomains":["a.example"],"excludedInitiatorDomains":["b.a.example"]}})",
         10, "not both"},
        {R"j({"id":11,"action":{"type":"redirect","redirect":{"url":"javascript:alert(1)"}}})j", 11,
         "http, https or data"},
        {R"({"id":12,"action":{"type":"redirect","redirect":{"regexSubstitution":"https://x/\\1"}}})", 12,
         "needs a regexFilter"},
        {R"({"id":13,"action":{"type":"redirect","redirect":{"transform":{"scheme":"javascript"}}}})", 13,
         "scheme"},
        {R"({"id":14,"action":{"type":"modifyHeaders"}})", 14, "request or response headers"},
        {R"({"id":15,"action":{"type":"modifyHeaders","requestHeaders":[{"header":"x","operation":"set"}]}})",
         15, "needs a value"},
        {R"({"id":16,"action":{"type":"modifyHeaders","requestHeaders":[{"header":"x","operation":"set","value":"a\r\nb: c"}]}})",
         16, "line break"},
        {R"({"id":17,"action":{"type":"allowAllRequests"},"condition":{"resourceTypes":["script"]}})", 17,
         "main_frame and sub_frame"},
        {R"({"id":18,"action":{"type":"block"},"condition":{"urlFilter":"||a.example","requestDomains":["b.example"]}})",
         18, "anchored"},
        {R"({"id":19,"action":{"type":"block"},"condition":{"requestMethods":["other"]}})", 19, "other"},
        {R"({"id":20,"action":{"type":"block"},"condition":{"requestDomains":["*.example"]}})", 20,
         "canonical"},
        {R"("not a rule")", 0, "object"},
    };
    for (const auto& c : cases) {
        auto compilation = compileDeclarativeNetRequestRules({parseJson(c.rule)}, base);
        ASSERT_EQ(compilation.refused.size(), 1u) << c.rule;
        EXPECT_EQ(compilation.refused[0].ruleID, c.id) << c.rule;
        EXPECT_NE(compilation.refused[0].reason.find(c.reasonPart), std::string::npos)
            << c.rule << ": " << compilation.refused[0].reason;
        // With nothing accepted the list is still valid JSON, an empty array and not an empty
        // string.
        EXPECT_EQ(compilation.ruleList, "[]") << c.rule;
    }
}

TEST(DeclarativeNetRequest, ARepeatedIdAndRegularExpressionsPastTheLimitAreRefused) {
    std::vector<JsonValue> rules;
    // Goes one past the limit. The ids differ but the expression is the same each time, so the
    // limit counts rules and not distinct expressions.
    for (std::size_t i = 1; i <= dnrMaxRegexRules + 1; ++i)
        rules.push_back(
            parseJson(R"({"id":)" + std::to_string(i) +
                      R"(,"action":{"type":"block"},"condition":{"regexFilter":"^https://x/a"}})"));
    rules.push_back(parseJson(R"({"id":1,"action":{"type":"block"}})"));
    auto compilation = compileDeclarativeNetRequestRules(rules, base);
    // Refusals come in the order of the rules: first the one past the limit, then the repeated id.
    ASSERT_EQ(compilation.refused.size(), 2u);
    EXPECT_EQ(compilation.refused[0].ruleID, static_cast<std::int64_t>(dnrMaxRegexRules + 1));
    EXPECT_NE(compilation.refused[0].reason.find("regular-expression rules"), std::string::npos);
    EXPECT_EQ(compilation.refused[1].ruleID, 1);
    EXPECT_NE(compilation.refused[1].reason.find("another rule has the id 1"), std::string::npos);
    // Of the limit plus two rules given, two are refused. The first rule with id 1 stays accepted;
    // only the one that repeats the id goes.
    EXPECT_EQ(compilation.acceptedRules, dnrMaxRegexRules);
}

// The engine of this toolkit takes redirects and header changes but doesn't apply them for
// extensions: such rules are refused, not dropped without a word.
TEST(DeclarativeNetRequest, ActionsTheEngineDoesntApplyAreRefused) {
    // The block rule comes last to show that refusing the two before it doesn't stop the
    // compilation.
    auto compilation = compileDeclarativeNetRequestRules(rulesOf(R"([
        {"id":1,"action":{"type":"redirect","redirect":{"url":"https://x.example/"}}},
        {"id":2,"action":{"type":"modifyHeaders","requestHeaders":[{"header":"referer","operation":"remove"}]}},
        {"id":3,"action":{"type":"block"}}
    ])"),
                                                         base);
    ASSERT_EQ(compilation.refused.size(), 2u);
    // Compares the id and the whole reason. The apostrophe in the text is the typographic one, so
    // a plain one would not match.
    EXPECT_EQ(compilation.refused[0],
              (DeclarativeNetRequestRefusal{1, "the engine doesn’t redirect requests for extensions yet"}));
    EXPECT_EQ(compilation.refused[1].ruleID, 2);
    EXPECT_EQ(compilation.acceptedRules, 1u);
}

}  // namespace
}  // namespace mirl
