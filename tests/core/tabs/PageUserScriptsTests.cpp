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
        if (script.world == ScriptWorld::page) EXPECT_FALSE(postsMessages) << script.resources.front();
    }
    // The icon reporter joins the shared declared-icon query between its head and tail.
    auto reporter = std::find_if(scripts.begin(), scripts.end(),
                                 [](const PageUserScript& s) { return s.resources.size() == 3; });
    ASSERT_NE(reporter, scripts.end());
    EXPECT_TRUE(reporter->mainFrameOnly);
    EXPECT_EQ(reporter->world, ScriptWorld::client);
}
