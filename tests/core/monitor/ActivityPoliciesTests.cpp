#include <gtest/gtest.h>

#include "core/monitor/ActivityPolicies.h"
#include "support/FakeWebPage.h"

namespace mirl {
namespace {

using P = InactiveSchedulingPolicy;

ActivityWindow windowOf(int tabs, bool shown = true, bool key = false) {
    ActivityWindow window;
    window.id = Uuid::make();
    window.shown = shown;
    window.isKey = key;
    for (int i = 0; i < tabs; ++i) window.tabs.push_back({Uuid::make(), false, true});
    window.selectedTabID = window.tabs.front().id;
    return window;
}

TEST(ActivityPoliciesTest, TheForegroundIsWhatShownWindowsShow) {
    auto one = windowOf(3), two = windowOf(2), hidden = windowOf(2, false);
    auto set = foregroundTabs({one, two, hidden});
    EXPECT_EQ(set, (std::set<Uuid>{one.tabs[0].id, two.tabs[0].id}));

    // A split of two web pages adds its other pane, only while one of them is selected.
    auto split = windowOf(3);
    split.split = BrowserSplit{split.tabs[0].id, split.tabs[1].id, 0.5};
    EXPECT_EQ(foregroundTabs({split}), (std::set<Uuid>{split.tabs[0].id, split.tabs[1].id}));
    split.selectedTabID = split.tabs[2].id;
    EXPECT_EQ(foregroundTabs({split}), (std::set<Uuid>{split.tabs[2].id}));
    split.selectedTabID = split.tabs[0].id;
    split.tabs[1].showsWebPage = false;
    EXPECT_EQ(foregroundTabs({split}), (std::set<Uuid>{split.tabs[0].id}));

    // A selected built-in page is not on screen as a web page.
    auto library = windowOf(1);
    library.tabs[0].showsWebPage = false;
    EXPECT_TRUE(foregroundTabs({library}).empty());
}

TEST(ActivityPoliciesTest, TheMatrix) {
    const Uuid key = Uuid::make(), other = Uuid::make();
    struct Case {
        const char* name;
        bool foreground;
        Uuid window;
        ActivityInputs inputs;
        PageActivity expected;
    };
    const Case cases[] = {
        {"shown, nothing on", true, key, {false, false, false, key}, {P::none, true}},
        {"hidden, nothing on", false, key, {false, false, false, key}, {P::throttle, true}},
        {"shown, power saver", true, key, {true, false, false, key}, {P::none, true}},
        {"hidden, power saver", false, key, {true, false, false, key}, {P::suspend, true}},
        {"shown in the key window, game mode", true, key, {false, true, false, key}, {P::none, false}},
        {"shown elsewhere, game mode", true, other, {false, true, false, key}, {P::none, true}},
        {"shown, game mode in power-saver mode", true, key, {false, true, true, key}, {P::none, true}},
        {"shown, game mode, program inactive",
         true,
         key,
         {false, true, false, std::nullopt},
         {P::none, true}},
        {"hidden, game mode", false, key, {false, true, false, key}, {P::suspend, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageActivity(c.foreground, c.window, c.inputs), c.expected) << c.name;
}

TEST(ActivityPoliciesTest, GameModeHoldsItsActivityOnlyWhileTheKeyWindowShowsAPage) {
    auto key = windowOf(2, true, true), other = windowOf(1);
    auto foreground = foregroundTabs({key, other});
    ActivityInputs inputs{false, true, false, activityKeyWindow({key, other}, true)};
    EXPECT_TRUE(holdsGameActivity({key, other}, foreground, inputs));
    inputs.keyWindow = activityKeyWindow({key, other}, false);
    EXPECT_FALSE(holdsGameActivity({key, other}, foreground, inputs));
    inputs.keyWindow = key.id;
    inputs.gameMode = false;
    EXPECT_FALSE(holdsGameActivity({key, other}, foreground, inputs));
}

TEST(ActivityPoliciesTest, APageIsWrittenOnlyWhereItDiffers) {
    test::FakeWebPage page;
    applyPageActivity(page, {P::throttle, true});
    EXPECT_EQ(page.activityWrites, 0);
    applyPageActivity(page, {P::none, false});
    EXPECT_EQ(page.policy, P::none);
    EXPECT_FALSE(page.near60FPS);
    EXPECT_EQ(page.activityWrites, 2);
    applyPageActivity(page, {P::none, false});
    EXPECT_EQ(page.activityWrites, 2);
    applyPageActivity(page, {P::suspend, true});
    EXPECT_TRUE(page.near60FPS);
    EXPECT_EQ(page.activityWrites, 4);
}

}  // namespace
}  // namespace mirl
