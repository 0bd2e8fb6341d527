#include <gtest/gtest.h>

#include "core/ai/SideChatState.h"
#include "core/web/PointerLockOffer.h"
#include "support/WindowFixture.h"

using namespace mirl;
using test::savedPage;

using TabOffers = test::WindowTest;

namespace {

PasswordFillOffer fillOfferIn(const BrowserTab& tab) {
    PasswordFillOffer offer;
    offer.tabID = tab.id;
    offer.origin = "https://example.com";
    return offer;
}

}  // namespace

TEST_F(TabOffers, APageLeftInTheBackgroundEndsOnlyItsOwnOffers) {
    auto tabs = showPages(3);
    for (const auto& tab : tabs) {
        tab->activate();
        finishLoading(*tab);
    }
    window->selectTab(*tabs[0]);
    std::vector<bool> answers;
    auto offerIn = [&](const BrowserTab& tab) {
        return std::make_shared<PointerLockOffer>(tab.id, [&](bool allow) { answers.push_back(allow); });
    };

    // Another tab's offers stay when a background tab navigates.
    window->pointerLock.offer = offerIn(*tabs[2]);
    window->passwords.passwordFillOffer = fillOfferIn(*tabs[2]);
    pageOf(*tabs[1]).emitStarted(pageOf(*tabs[1]).lastHandle + 1);
    EXPECT_TRUE(window->pointerLock.offer.get());
    EXPECT_TRUE(window->passwords.passwordFillOffer.get());
    EXPECT_TRUE(answers.empty());

    // Its own end, the pointer lock refused.
    pageOf(*tabs[2]).emitStarted(pageOf(*tabs[2]).lastHandle + 1);
    EXPECT_FALSE(window->pointerLock.offer.get());
    EXPECT_FALSE(window->passwords.passwordFillOffer.get());
    EXPECT_EQ(answers, std::vector<bool>{false});

    // Whatever a navigation of the selected tab finds offered ends with it.
    window->passwords.passwordFillOffer = fillOfferIn(*tabs[2]);
    tabs[0]->load(*Url::parse("https://example.com/next"));
    EXPECT_FALSE(window->passwords.passwordFillOffer.get());
}

TEST_F(TabOffers, ATabDisposedWithTheWindowEndsItsPointerLockOffer) {
    auto tabs = showPages(2);
    bool refused = false;
    window->pointerLock.offer =
        std::make_shared<PointerLockOffer>(tabs[1]->id, [&](bool allow) { refused = !allow; });
    tabs[1]->dispose();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(window->pointerLock.offer.get());
}

TEST_F(TabOffers, TheSplitShownNeedsTheSelectedTabAndTwoWebPages) {
    auto tabs = showPages(3);
    window->selectTab(*tabs[0]);
    BrowserSplit split{tabs[0]->id, tabs[1]->id, 0.4};
    window->split.browserSplit = split;
    EXPECT_EQ(window->split.active(), split);

    // Focusing the other pane's page selects its tab, and the split stays shown.
    tabs[1]->pageFocused();
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    EXPECT_EQ(window->split.active(), split);

    // Dormant while another tab is selected, or while one side shows a built-in page.
    window->selectTab(*tabs[2]);
    EXPECT_FALSE(window->split.active());
    tabs[0]->pageFocused();
    EXPECT_EQ(window->selectedTab(), tabs[2]);
    window->selectTab(*tabs[0]);
    tabs[1]->showBuiltInPage(BrowserPage::history);
    EXPECT_FALSE(window->split.active());
    EXPECT_EQ(window->split.browserSplit.get(), split);
}

TEST_F(TabOffers, ClosingTheSideChatSavesAndHidesTheSelectedTabsChat) {
    auto tabs = showPages(2);
    window->selectTab(*tabs[0]);
    for (const auto& tab : tabs) tab->sideChatVisible = true;
    window->sideChat.openingTask = Uuid::make();
    window->sideChat.close();
    EXPECT_FALSE(tabs[0]->sideChatVisible.get());
    EXPECT_TRUE(tabs[1]->sideChatVisible.get());
    EXPECT_FALSE(window->sideChat.openingTask);
}

TEST_F(TabOffers, AChangedPointerLockSettingReachesTheTabsOfItsSite) {
    auto tabs = showTabs({savedPage("https://game.test/a", "a"), savedPage("https://other.test/", "b"),
                          savedPage("https://game.test/b", "c")});
    for (const auto& tab : tabs) {
        tab->activate();
        finishLoading(*tab);
    }
    auto exits = [&](BrowserTab& tab) {
        std::size_t count = 0;
        for (auto* script : pageOf(tab).scriptsBesidesIconQuery())
            if (script->source == "document.exitPointerLock()") ++count;
        return count;
    };
    auto setChoice = [&](const std::string& site, std::optional<std::string> choice) {
        app.updateProfile(first, [&](Profile& profile) {
            if (!profile.siteSettings) profile.siteSettings.emplace();
            (*profile.siteSettings)[site].pointerLock = choice;
        });
    };

    // The site turns to "ask": its pages let go of the pointer, the other site's does not.
    setChoice("https://game.test", "ask");
    EXPECT_EQ(exits(*tabs[0]), 1u);
    EXPECT_EQ(exits(*tabs[2]), 1u);
    EXPECT_EQ(exits(*tabs[1]), 0u);
    // Back to allowed, or a change of something else: nothing more.
    setChoice("https://game.test", "allow");
    app.updateProfile(first, [](Profile& profile) { profile.name = "renamed"; });
    EXPECT_EQ(exits(*tabs[0]), 1u);

    // Pointer capture switched off for the whole app: every page lets go.
    setPreferences([](BrowserPreferences& p) { p.allowsPointerCapture = false; });
    EXPECT_EQ(exits(*tabs[0]), 2u);
    EXPECT_EQ(exits(*tabs[1]), 1u);
    // Another preference changing leaves the pages alone.
    setPreferences([](BrowserPreferences& p) { p.showLinkPreview = false; });
    EXPECT_EQ(exits(*tabs[1]), 1u);
}
