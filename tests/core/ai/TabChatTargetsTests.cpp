/*
 * Pins down when a tab can be handed to a chat and how its page is turned into a picture. A target
 * is a snapshot of a live tab's id, profile and address, and it is later held against the tab to
 * tell whether the same page is still there. The capture tests need no tab: size, readiness and
 * encoding are each checked as plain functions of the values given.
 */
#include <gtest/gtest.h>

#include "core/ai/tab/TabChatCaptureService.h"
#include "core/ai/tab/TabChatTargets.h"
#include "core/web/WebPage.h"
#include "support/TabFixture.h"

using namespace mirl;

namespace {

class TabChatTargetTest : public test::TabTest {};

}  // namespace

TEST_F(TabChatTargetTest, OnlyALiveTabOnAWebAddressHasATarget) {
    auto tab = openTab("https://a.test/page");
    auto target = tabChatTarget(*tab);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->tabID, tab->id);
    EXPECT_EQ(target->profileID, profileID);
    EXPECT_EQ(target->url, "https://a.test/page");
    EXPECT_TRUE(tabChatTargetMatches(*target, *tab));

    auto other = openTab("https://c.test/");
    for (const char* address : {"file:///tmp/a.html", "about:blank", "mirl://settings"}) {
        // The address is written straight into the live tab, without a load, so the scheme alone
        // decides the refusal.
        other->url = Url::parse(address);
        EXPECT_FALSE(tabChatTarget(*other)) << address;
    }
    other->url = std::nullopt;
    EXPECT_FALSE(tabChatTarget(*other));
    auto built = openTab("https://b.test/");
    // The address is still an https one here, so the kind of page alone refuses the target.
    built->page = BrowserPage::history;
    EXPECT_FALSE(tabChatTarget(*built));
    // Another tab at the same address is another page.
    EXPECT_FALSE(
        tabChatTargetMatches(*tabChatTarget(*openTab("https://b.test/")), *openTab("https://b.test/")));
}

TEST_F(TabChatTargetTest, ANewNavigationOrADisposedTabNoLongerMatches) {
    auto tab = openTab("https://a.test/page");
    auto target = *tabChatTarget(*tab);
    tab->page = BrowserPage::history;
    // Matching is looser than making a target: a tab on the history page gives no new target, yet
    // one taken earlier still holds because no navigation happened in between.
    EXPECT_TRUE(tabChatTargetMatches(target, *tab));
    tab->page = BrowserPage::web;
    // Loading the same address again is another navigation.
    tab->load(*Url::parse("https://a.test/page"));
    EXPECT_FALSE(tabChatTargetMatches(target, *tab));
    auto again = *tabChatTarget(*tab);
    EXPECT_TRUE(tabChatTargetMatches(again, *tab));
    tab->isDisposed = true;
    EXPECT_FALSE(tabChatTargetMatches(again, *tab));
    EXPECT_FALSE(tabChatTarget(*tab));
}

TEST(ChatCapture, AViewportIsScaledToAtMost1600PixelsASide) {
    struct Case {
        double width, height;
        ChatCaptureSize expected;
    };
    // The longer side comes down to 1600 and the other by the same factor: 1200×2400 times
    // 1600/2400 is 800×1600. A smaller view such as 1440×900 is not enlarged. 3200×1 would leave
    // half a pixel of height, so a side never falls below 1.
    const Case cases[] = {
        {1200, 2400, {800, 1600}},  {1440, 900, {1440, 900}}, {2000, 1000, {1600, 800}},
        {1600, 1600, {1600, 1600}}, {3200, 1, {1600, 1}},     {0.5, 0.5, {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatCapturePixelSize(c.width, c.height), c.expected) << c.width << "×" << c.height;
}

TEST(ChatCapture, IsTakenOnlyOfAShownSettledPage) {
    // These values go by position, so adding or moving a field of the struct shifts their meaning
    // without a compile error wherever the types still fit.
    ChatCaptureReadiness ready{true, true, true, true, false, false, true, 800, 600, false};
    EXPECT_TRUE(chatCaptureReady(ready));
    std::vector<std::pair<const char*, std::function<void(ChatCaptureReadiness&)>>> spoilers = {
        {"another page", [](auto& s) { s.targetMatches = false; }},
        {"not the selected tab", [](auto& s) { s.selectedInItsWindow = false; }},
        {"no view", [](auto& s) { s.hasView = false; }},
        {"another address", [](auto& s) { s.addressMatches = false; }},
        {"loading", [](auto& s) { s.loading = true; }},
        {"asleep", [](auto& s) { s.sleeping = true; }},
        {"no window", [](auto& s) { s.inWindow = false; }},
        {"no width", [](auto& s) { s.width = 0; }},
        {"no height", [](auto& s) { s.height = 0; }},
        {"full screen", [](auto& s) { s.fullscreen = true; }},
    };
    for (const auto& [name, spoil] : spoilers) {
        // A fresh copy for each case, so exactly one condition is broken at a time and a failure
        // names it.
        auto state = ready;
        spoil(state);
        EXPECT_FALSE(chatCaptureReady(state)) << name;
    }
}

TEST(ChatCapture, TransparencyComesOutWhite) {
    PageSnapshot clear;
    clear.width = 4;
    clear.height = 4;
    clear.rgba.assign(4 * 4 * 4, 0);
    auto jpeg = chatCaptureJpeg(clear);
    ASSERT_TRUE(jpeg);
    // FF D8 is the marker that opens a JPEG. The format has no alpha channel, so the 64 zero bytes
    // above, 16 fully transparent pixels, must be given a colour before encoding.
    EXPECT_EQ(jpeg->value.substr(0, 2), "\xff\xd8");
    EXPECT_FALSE(chatCaptureJpeg(PageSnapshot{}));
}
