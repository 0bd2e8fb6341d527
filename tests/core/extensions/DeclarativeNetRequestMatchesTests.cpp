#include <gtest/gtest.h>

#include "core/extensions/DeclarativeNetRequestMatches.h"

namespace mirl {
namespace {

std::vector<JsonValue> matcherRules(std::string_view json) { return parseJson(json).asArray(); }

// What acted on a request, as "<id> <ruleset> <action>" joined by ", ".
std::string acted(const DeclarativeNetRequestMatcher& matcher, const DeclarativeNetRequestRequest& request) {
    std::string text;
    for (const auto& match : matcher.match(request)) {
        if (!text.empty()) text += ", ";
        text += std::to_string(match.ruleID) + " " + match.ruleset + " " + match.action;
    }
    return text;
}

// The rules of three groups, compiled as the engine gets them and matched again: each filter's
// anchors and wildcards, the resource types, the domains, the methods, and the order the compiler
// gives priorities and actions.
TEST(DeclarativeNetRequestMatcher, FindsTheRuleThatDecidesAsTheEngineListOrdersThem) {
    std::vector<DeclarativeNetRequestRuleGroup> groups = {
        {"base", matcherRules(R"([
            {"id": 1, "action": {"type": "block"}, "condition": {"urlFilter": "||ads.example^"}},
            {"id": 2, "action": {"type": "block"}, "condition": {"urlFilter": "|http://start.example/exact|"}},
            {"id": 3, "action": {"type": "block"}, "condition": {"urlFilter": "/banner*.png", "resourceTypes": ["image"]}},
            {"id": 4, "action": {"type": "block"}, "condition": {"regexFilter": "^https?://rx\\.example/[0-9]+$"}},
            {"id": 5, "action": {"type": "block"}, "condition": {"urlFilter": "tracker", "excludedResourceTypes": ["script"]}},
            {"id": 6, "action": {"type": "block"}, "condition": {"urlFilter": "/pixel", "requestDomains": ["cdn.example"]}},
            {"id": 7, "action": {"type": "block"}, "condition": {"urlFilter": "/widget", "initiatorDomains": ["pub.example"]}},
            {"id": 8, "action": {"type": "block"}, "condition": {"urlFilter": "/submit", "requestMethods": ["post"]}},
            {"id": 9, "action": {"type": "block"}, "condition": {"urlFilter": "/third", "domainType": "thirdParty"}},
            {"id": 10, "action": {"type": "block"}, "condition": {"urlFilter": "||trk"}},
            {"id": 11, "action": {"type": "block"}, "condition": {"regexFilter": "[a-z]/(ab)?c[.]d+e?f"}}
        ])")},
        {"_dynamic", matcherRules(R"([
            {"id": 1, "priority": 1, "action": {"type": "block"}, "condition": {"urlFilter": "/promo"}},
            {"id": 2, "priority": 2, "action": {"type": "allow"}, "condition": {"urlFilter": "/promo/ok"}}
        ])")},
        {"_session", matcherRules(R"([
            {"id": 1, "action": {"type": "allow"}, "condition": {"urlFilter": "/equal"}},
            {"id": 2, "action": {"type": "block"}, "condition": {"urlFilter": "/equal"}},
            {"id": 3, "action": {"type": "upgradeScheme"}, "condition": {"urlFilter": "||secure.example"}},
            {"id": 4, "priority": 3, "action": {"type": "block"}, "condition": {"urlFilter": "||secure.example/bad"}},
            {"id": 5, "action": {"type": "allowAllRequests"}, "condition": {"urlFilter": "||trusted.example", "resourceTypes": ["main_frame"]}}
        ])")},
    };
    auto compilation = compileDeclarativeNetRequestRules(groups, "webkit-extension://abc/");
    ASSERT_TRUE(compilation.refused.empty()) << compilation.refused.front().reason;
    DeclarativeNetRequestMatcher matcher(compilation);

    struct Case {
        const char* url;
        const char* type;
        const char* acted;
        const char* method = "GET";
        const char* frame = "http://page.example/";
        bool thirdParty = false;
    };
    const Case cases[] = {
        // "||" takes the host and its subdomains; "^" a separator or the end.
        {"http://ads.example/x.js", "script", "1 base block"},
        {"https://sub.ads.example:8080/", "image", "1 base block"},
        {"http://ads.example.com/", "image", ""},
        {"http://notads.example/", "image", ""},
        // Without a list of types a rule leaves the page's own document alone.
        {"http://ads.example/", "main_frame", ""},
        // "|" at both ends takes the whole address.
        {"http://start.example/exact", "image", "2 base block"},
        {"http://start.example/exact?more", "image", ""},
        {"http://other.example/http://start.example/exact", "image", ""},
        // "*" any text, within the types listed.
        {"http://x.example/banner-big.png", "image", "3 base block"},
        {"http://x.example/banner-big.png", "script", ""},
        {"http://rx.example/123", "xmlhttprequest", "4 base block"},
        {"http://rx.example/abc", "xmlhttprequest", ""},
        {"http://a.trkr.example/x", "image", "10 base block"},
        {"http://atrk.example/", "image", ""},
        {"http://q.example/x/c.ddf", "image", "11 base block"},
        {"http://q.example/x/abc.def", "image", "11 base block"},
        {"http://q.example/x/abc.de", "image", ""},
        // A list of exclusions leaves out what it names and takes the page.
        {"http://t.example/tracker", "image", "5 base block"},
        {"http://t.example/tracker", "main_frame", "5 base block"},
        {"http://t.example/tracker", "script", ""},
        {"http://img.cdn.example/pixel", "image", "6 base block"},
        {"http://cdn.example:81/pixel", "image", "6 base block"},
        {"http://cdn.example.evil/pixel", "image", ""},
        {"http://other.example/pixel", "image", ""},
        {"http://w.example/widget", "script", "7 base block", "GET", "http://www.pub.example/article"},
        {"http://w.example/widget", "script", "", "GET", "http://else.example/"},
        {"http://f.example/submit", "xmlhttprequest", "8 base block", "POST"},
        {"http://f.example/submit", "xmlhttprequest", "", "GET"},
        {"http://o.example/third", "image", "9 base block", "GET", "http://page.example/", true},
        {"http://o.example/third", "image", ""},
        // A higher allow beats a lower block; at one priority allow beats block.
        {"http://s.example/promo/x", "image", "1 _dynamic block"},
        {"http://s.example/promo/ok", "image", "2 _dynamic allow"},
        {"http://s.example/equal", "image", "1 _session allow"},
        // An upgrade acts on an address that isn't secure; a higher block beats it.
        {"http://secure.example/page", "image", "3 _session upgradeScheme"},
        {"https://secure.example/page", "image", ""},
        {"http://secure.example/bad", "image", "4 _session block"},
        // A page that allows all requests allows its own.
        {"http://trusted.example/", "main_frame", "5 _session allowAllRequests"},
        {"http://nothing.example/", "image", ""},
    };
    for (const auto& c : cases) {
        DeclarativeNetRequestRequest request;
        request.url = c.url;
        request.type = c.type;
        request.method = c.method;
        request.frameURL = c.frame;
        request.topURL = c.frame;
        request.thirdParty = c.thirdParty;
        if (request.type == "main_frame") request.frameURL = request.topURL = request.url;
        EXPECT_EQ(acted(matcher, request), c.acted) << c.url << " " << c.type << " " << c.method;
    }
}

// The log answers what matched in the last five minutes, of one tab or since a time where asked,
// and keeps no more than its limit.
TEST(DeclarativeNetRequestMatchLog, KeepsFiveMinutesAndFilters) {
    DeclarativeNetRequestMatchLog log;
    const double start = 1'700'000'000'000;
    log.record({1, "base", "block"}, 7, start);
    log.record({2, "_dynamic", "allow"}, -1, start + 1000);
    log.record({3, "_session", "block"}, 8, start + 2000);
    auto ids = [](const JsonValue& answer) {
        std::string text;
        for (const auto& info : answer["rulesMatchedInfo"].asArray())
            text += std::to_string(info["rule"]["ruleId"].asInteger()) + info["rule"]["rulesetId"].asString() +
                    "@" + std::to_string(info["tabId"].asInteger()) + " ";
        return text;
    };
    struct Case {
        std::optional<std::int64_t> tab;
        std::optional<double> since;
        double now;
        const char* ids;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, start + 3000, "1base@7 2_dynamic@-1 3_session@8 "},
        {7, std::nullopt, start + 3000, "1base@7 "},
        {-1, std::nullopt, start + 3000, "2_dynamic@-1 "},
        {std::nullopt, start + 1000, start + 3000, "3_session@8 "},
        // Five minutes after the first match, it is gone.
        {std::nullopt, std::nullopt, start + dnrMatchedRulesKeptMilliseconds + 1, "2_dynamic@-1 3_session@8 "},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(log.matched(c.tab, c.since, c.now)), c.ids) << c.now - start;
    auto answer = log.matched(std::nullopt, std::nullopt, start + 1'000'000);
    EXPECT_EQ(writeJson(answer), R"({"rulesMatchedInfo":[]})");

    for (std::size_t i = 0; i < dnrMaxKeptMatches + 5; ++i) log.record({1, "base", "block"}, 7, start + 2e6);
    EXPECT_EQ(log.matched(std::nullopt, std::nullopt, start + 2e6)["rulesMatchedInfo"].size(), dnrMaxKeptMatches);
    EXPECT_EQ(writeJson(matchedRuleInfo({{4, "base", "block"}, 7, 5})),
              R"({"rule":{"ruleId":4,"rulesetId":"base"},"tabId":7,"timeStamp":5})");
}

}  // namespace
}  // namespace mirl
