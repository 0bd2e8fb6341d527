/*
 * Feeds manifests and lists of granted patterns to contentScriptPlans and checks the plans that
 * come back: which pages they allow and block, which files they load, when and in which world. The
 * functions under test are called with all their input and no object is kept between calls, so the
 * tests don't depend on each other. The last test checks the world name derived from an
 * extension's id.
 */
#include <gtest/gtest.h>

#include "core/extensions/ContentScripts.h"

namespace mirl {
namespace {

using Lists = std::vector<std::string>;

// Which pages an entry reaches: its patterns cut down to what the user granted.
TEST(ContentScripts, ReachOnlyTheGrantedPartOfTheirPatterns) {
    // An empty allow list stands for no plan at all, not for a plan that allows nothing.
    struct Case {
        const char* matches;
        Lists granted;
        Lists allow;
    };
    // The narrower of the two patterns wins, whichever side it is on: *.example.com under a grant
    // for news.example.com leaves only news.example.com. <all_urls> granted in full is spelled out
    // as two patterns, and the port 8000 of a grant is missing from the resulting pattern.
    const Case cases[] = {
        {R"(["<all_urls>"])", {"<all_urls>"}, {"*://*/*", "file:///*"}},
        {R"(["<all_urls>"])", {"http://127.0.0.1:8000/*"}, {"http://127.0.0.1/*"}},
        {R"(["https://*.example.com/*"])", {"*://*/*"}, {"https://*.example.com/*"}},
        {R"(["https://*.example.com/*"])", {"https://news.example.com/*"}, {"https://news.example.com/*"}},
        {R"(["https://*.example.com/*"])", {"https://other.test/*"}, {}},
        {R"(["https://a.test/*", "https://b.test/*"])", {"https://b.test/*"}, {"https://b.test/*"}},
        {R"(["https://a.test/*"])", {}, {}},
        {R"(["not a pattern"])", {"<all_urls>"}, {}},
    };
    for (const auto& c : cases) {
        auto manifest = parseJson(std::string(R"({"content_scripts": [{"js": ["c.js"], "matches": )") +
                                  c.matches + "}]}");
        auto plans = contentScriptPlans(manifest, c.granted, {});
        // The continue is needed: with no plans, plans[0] below would read past the end.
        if (c.allow.empty()) {
            EXPECT_TRUE(plans.empty()) << c.matches;
            continue;
        }
        ASSERT_EQ(plans.size(), 1u) << c.matches;
        EXPECT_EQ(plans[0].allowList, c.allow) << c.matches;
    }
}

TEST(ContentScripts, KeepFilesTimingWorldAndExclusions) {
    auto manifest = parseJson(R"({"content_scripts": [
        {"js": ["_mirl_bridge.js", "a/b.js", "../escape.js"], "css": ["s.css"], "matches": ["<all_urls>"],
         "exclude_matches": ["https://bank.test/*"], "all_frames": true, "run_at": "document_start"},
        {"js": ["main.js"], "matches": ["https://a.test/*"], "world": "MAIN", "run_at": "document_idle"},
        {"matches": ["<all_urls>"]}]})");
    auto plans = contentScriptPlans(manifest, {"<all_urls>"}, {"https://private.test/*"});
    // Three entries give two plans, because the last one names neither scripts nor style sheets.
    ASSERT_EQ(plans.size(), 2u);
    // "../escape.js" is dropped for leading out of the extension's directory, while the entry's
    // other files stay in order.
    EXPECT_EQ(plans[0].scripts, (Lists{"_mirl_bridge.js", "a/b.js"}));
    EXPECT_EQ(plans[0].styleSheets, Lists{"s.css"});
    // The entry's own exclusions come first, then the patterns passed as the third argument.
    EXPECT_EQ(plans[0].blockList, (Lists{"https://bank.test/*", "https://private.test/*"}));
    EXPECT_TRUE(plans[0].allFrames);
    EXPECT_EQ(plans[0].runAt, ContentScriptPlan::RunAt::documentStart);
    EXPECT_FALSE(plans[0].mainWorld);
    EXPECT_EQ(plans[1].scripts, Lists{"main.js"});
    // document_idle is planned as documentEnd.
    EXPECT_EQ(plans[1].runAt, ContentScriptPlan::RunAt::documentEnd);
    EXPECT_TRUE(plans[1].mainWorld);
    EXPECT_FALSE(plans[1].allFrames);
}

TEST(ContentScripts, RunInAWorldOfTheirExtension) {
    // The id is lowercased in the name, so ids that differ only in case share a world.
    EXPECT_EQ(contentScriptWorld("ABCdef"), "mirl-extension-abcdef");
    EXPECT_NE(contentScriptWorld("a"), contentScriptWorld("b"));
}

}  // namespace
}  // namespace mirl
