#include <gtest/gtest.h>

#include "core/tabs/PageUserScripts.h"

using namespace mirl;

TEST(PageUserScriptsTest, EveryScriptIsBuiltInAndOnlyPageFacingOnesRunInThePagesWorld) {
    auto scripts = pageUserScripts();
    ASSERT_FALSE(scripts.empty());
    for (const auto& script : scripts) {
        auto source = pageUserScriptSource(script);
        ASSERT_TRUE(source) << script.resources.front();
        bool postsMessages = source->find("mirl?.postMessage") != std::string::npos;
        // The page's world can't reach the browser, so nothing there may try.
        if (script.world == ScriptWorld::page) {
            EXPECT_FALSE(postsMessages) << script.resources.front();
        }
    }
    // The icon reporter joins the shared declared-icon query between its head and tail.
    auto reporter = std::find_if(scripts.begin(), scripts.end(),
                                 [](const PageUserScript& s) { return s.resources.size() == 3; });
    ASSERT_NE(reporter, scripts.end());
    EXPECT_TRUE(reporter->mainFrameOnly);
    EXPECT_EQ(reporter->world, ScriptWorld::client);
}

// The set a page gets, in order: the page's world only for what replaces what the page sees, the
// browser's world for what reports, each at its time and in its frames.
TEST(PageUserScriptsTest, TheSetGoesInInItsOrderWorldsTimesAndFrames) {
    struct Case {
        const char* resource;
        ScriptWorld world;
        bool atStart;
        bool mainFrameOnly;
    };
    const auto page = ScriptWorld::page;
    const auto browser = ScriptWorld::client;
    const Case cases[] = {
        {"scripts/page/layout-viewport.js", page, true, true},
        {"scripts/page/blocked-popups.js", page, true, false},
        // Passes the refused windows' tokens from the page's world on to the browser.
        {"scripts/page/popup-relay.js", browser, true, false},
        {"scripts/page/shortcuts.js", browser, true, false},
        {"scripts/page/audio-recovery.js", page, true, false},
        {"scripts/page/link-hover.js", browser, true, false},
        {"scripts/page/favicon-reporter-head.js", browser, true, true},
        {"scripts/page/media.js", browser, false, false},
    };
    auto scripts = pageUserScripts();
    ASSERT_EQ(scripts.size(), std::size(cases));
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(scripts[i].resources.front(), c.resource) << i;
        EXPECT_EQ(scripts[i].world, c.world) << c.resource;
        EXPECT_EQ(scripts[i].atDocumentStart, c.atStart) << c.resource;
        EXPECT_EQ(scripts[i].mainFrameOnly, c.mainFrameOnly) << c.resource;
    }
}
