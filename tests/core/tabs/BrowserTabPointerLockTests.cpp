#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/TabFixture.h"

using namespace mirl;

namespace {

class BrowserTabPointerLockTest : public test::TabTest {
protected:
    void setSite(const std::string& key, std::optional<std::string> pointerLock) {
        auto& settings = host.profiles[profileID].siteSettings;
        if (!settings) settings.emplace();
        (*settings)[key].pointerLock = std::move(pointerLock);
    }
    // Asks for the lock as the engine does; the answers land in `answers`.
    void request(BrowserTab& tab) {
        tab.requestPointerLock(tab.existingWebView().get(), [this](bool allow) { answers.push_back(allow); });
    }
    void captured(BrowserTab& tab, bool held, std::uint64_t frame = 1) {
        tab.pointerCaptureChanged(held, frame);
    }

    std::vector<bool> answers;
};

}  // namespace

TEST_F(BrowserTabPointerLockTest, TheSitesSettingAnswersAtOnceOrMakesAnOffer) {
    auto tab = openTab("https://game.test/");
    request(*tab);
    EXPECT_EQ(answers, std::vector<bool>{true});

    setSite("https://game.test", "deny");
    request(*tab);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_FALSE(host.pointerLockOffer);

    setSite("https://game.test", "ask");
    request(*tab);
    EXPECT_EQ(answers.size(), 2u);
    ASSERT_TRUE(host.pointerLockOffer);
    EXPECT_EQ(host.pointerLockOffer->host, "game.test");
    EXPECT_EQ(host.pointerLockOffer->origin, "https://game.test");
    EXPECT_EQ(host.pointerLockOffer->tabID, tab->id);
    EXPECT_EQ(host.pointerLockOffer->navigationID, tab->currentNavigation.id);

    // The app-wide switch refuses whatever the site says, and a user's allow comes too late.
    host.prefs.allowsPointerCapture = false;
    host.pointerLockOffer->finish(true);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
    request(*tab);
    EXPECT_EQ(answers.back(), false);
}

TEST_F(BrowserTabPointerLockTest, OnlyTheSelectedWebPageOfTheKeyWindowMayAsk) {
    auto selected = openTab("https://game.test/");
    auto background = openTab("https://game.test/", false);
    request(*background);
    EXPECT_EQ(answers, std::vector<bool>{false});

    struct Case {
        const char* name;
        void (*change)(PointerLockContext&);
    };
    const Case cases[] = {
        {"inactive app", [](PointerLockContext& c) { c.applicationActive = false; }},
        {"not key or a sheet up", [](PointerLockContext& c) { c.windowKeyVisibleWithoutSheet = false; }},
        {"omnibar", [](PointerLockContext& c) { c.omnibarVisible = true; }},
        {"find bar", [](PointerLockContext& c) { c.findVisible = true; }},
        {"site settings", [](PointerLockContext& c) { c.siteSettingsVisible = true; }},
        {"another profile shown", [](PointerLockContext& c) { c.profileSelected = false; }},
        {"no window", [](PointerLockContext& c) { c.hasWindow = false; }},
    };
    const auto ready = host.pointerWindow;
    for (const auto& c : cases) {
        host.pointerWindow = ready;
        c.change(host.pointerWindow);
        answers.clear();
        request(*selected);
        EXPECT_EQ(answers, std::vector<bool>{false}) << c.name;
    }
    host.pointerWindow = ready;

    // One of the browser's own pages never holds it, nor a page without a site.
    auto own = openTab("https://game.test/");
    own->showBuiltInPage(BrowserPage::history);
    answers.clear();
    own->requestPointerLock(own->existingWebView().get(), [this](bool allow) { answers.push_back(allow); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    auto file = openTab("https://game.test/");
    page(*file).currentAddress = "file:///tmp/game.html";
    answers.clear();
    request(*file);
    EXPECT_EQ(answers, std::vector<bool>{false});

    // A page in element full screen has a window of its own and may.
    auto fullscreen = openTab("https://game.test/");
    page(*fullscreen).fullscreen = true;
    host.pointerWindow.viewInOwnWindow = true;
    answers.clear();
    request(*fullscreen);
    EXPECT_EQ(answers, std::vector<bool>{true});
    page(*fullscreen).fullscreen = false;
    request(*fullscreen);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST_F(BrowserTabPointerLockTest, ARequestFromAPageTheTabNoLongerShowsIsRefused) {
    auto tab = openTab("https://game.test/");
    auto old = tab->existingWebView();
    tab->releaseWebView();
    tab->requestPointerLock(old.get(), [this](bool allow) { answers.push_back(allow); });
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(BrowserTabPointerLockTest, AnOfferAnswersOnceAndOnlyForThePageThatAsked) {
    setSite("https://game.test", "ask");
    auto tab = openTab("https://game.test/");
    host.pointer = ScreenPoint{40, 50};
    request(*tab);
    auto offer = host.pointerLockOffer;
    ASSERT_TRUE(offer);
    offer->finish(true);
    offer->finish(false);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(tab->pointerCapturePosition.origin, (ScreenPoint{40, 50}));

    // After a navigation the allow comes too late.
    answers.clear();
    request(*tab);
    tab->currentNavigation.id = Uuid::make();
    host.pointerLockOffer->finish(true);
    EXPECT_EQ(answers, std::vector<bool>{false});

    // The same for a tab that is gone: the offer holds it weakly.
    answers.clear();
    request(*tab);
    offer = host.pointerLockOffer;
    host.members.erase(tab.get());
    host.selected = nullptr;
    tab.reset();
    offer->finish(true);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(BrowserTabPointerLockTest, ASecondRequestRefusesTheFirstOfferEvenOfAnotherTab) {
    setSite("https://game.test", "ask");
    auto first = openTab("https://game.test/");
    std::vector<bool> firstAnswers;
    first->requestPointerLock(first->existingWebView().get(), [&](bool allow) { firstAnswers.push_back(allow); });
    auto second = openTab("https://game.test/");
    request(*second);
    EXPECT_EQ(firstAnswers, std::vector<bool>{false});
    ASSERT_TRUE(host.pointerLockOffer);
    EXPECT_EQ(host.pointerLockOffer->tabID, second->id);
    EXPECT_TRUE(answers.empty());

    // Losing the lock in the first tab leaves the second tab's offer alone.
    first->pointerCaptureChanged(false, 1);
    EXPECT_TRUE(host.pointerLockOffer);
    // Dropping the offer without an answer refuses.
    host.pointerLockOffer.reset();
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(BrowserTabPointerLockTest, AGrantKeepsTheFirstCaptureOriginAndIgnoresPointsThatAreNotFinite) {
    auto tab = openTab("https://game.test/");
    host.pointer = ScreenPoint{std::numeric_limits<double>::infinity(), 3};
    request(*tab);
    EXPECT_FALSE(tab->pointerCapturePosition.origin);
    host.pointer = ScreenPoint{10, 20};
    request(*tab);
    captured(*tab, true);
    host.pointer = ScreenPoint{99, 99};
    request(*tab);
    EXPECT_EQ(tab->pointerCapturePosition.origin, (ScreenPoint{10, 20}));
    EXPECT_TRUE(tab->pointerCapturePosition.captured);
    captured(*tab, false);
    EXPECT_FALSE(tab->pointerCapturePosition.captured);
    EXPECT_FALSE(tab->pointerCapturePosition.origin);
    EXPECT_FALSE(tab->pointerCaptureFrame);
}

TEST_F(BrowserTabPointerLockTest, ASettingThatNoLongerAllowsReleasesTheLockAndEndsOnlyThisTabsOffer) {
    auto tab = openTab("https://game.test/");
    auto other = openTab("https://other.test/", false);
    captured(*tab, true);

    // Still allowed: nothing happens.
    tab->applyPointerLockSetting();
    EXPECT_TRUE(page(*tab).scriptsBesidesIconQuery().empty());

    setSite("https://game.test", "ask");
    setSite("https://other.test", "ask");
    host.selected = other.get();
    other->requestPointerLock(other->existingWebView().get(), [this](bool allow) { answers.push_back(allow); });
    ASSERT_TRUE(host.pointerLockOffer);
    tab->applyPointerLockSetting();
    auto run = page(*tab).scriptsBesidesIconQuery();
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(run[0]->source, "document.exitPointerLock()");
    EXPECT_EQ(run[0]->world, ScriptWorld::client);
    EXPECT_TRUE(host.pointerLockOffer);

    other->applyPointerLockSetting();
    EXPECT_FALSE(host.pointerLockOffer);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(BrowserTabPointerLockTest, EscapeGoesOnlyToAPageThatHoldsThePointerInItsFrame) {
    auto tab = openTab("https://game.test/");
    ModifierKeys shift;
    shift.shift = true;
    tab->forwardKeyToPointerLockedPage(false, false, shift);
    EXPECT_TRUE(page(*tab).scriptsBesidesIconQuery().empty());
    EXPECT_TRUE(page(*tab).frameScripts.empty());

    captured(*tab, true, 7);
    tab->forwardKeyToPointerLockedPage(false, true, shift);
    ASSERT_EQ(page(*tab).frameScripts.size(), 1u);
    const auto& sent = page(*tab).frameScripts[0];
    EXPECT_EQ(sent.frameID, 7u);
    for (const char* part : {"type: 'keydown'", "repeatKey: true", "shift: true", "alt: false", "ctrl: false",
                             "meta: false", "key: 'Escape'", "keyCode: 27", "composed: true", "pointerLockElement"})
        EXPECT_NE(sent.source.find(part), std::string::npos) << part;

    tab->releasePointerLock();
    ASSERT_EQ(page(*tab).frameScripts.size(), 2u);
    EXPECT_EQ(page(*tab).frameScripts[1].source, "document.exitPointerLock()");

    // A navigation ends the capture with the page.
    tab->load(*Url::parse("https://game.test/next"));
    page(*tab).finishLoad(tab->currentNavigation.handle, "https://game.test/next", "next");
    EXPECT_FALSE(tab->pointerCapturePosition.captured);
    tab->forwardKeyToPointerLockedPage(true, false, {});
    EXPECT_EQ(page(*tab).frameScripts.size(), 2u);
}
