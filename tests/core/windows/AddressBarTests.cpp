/*
 * Drives a window's address bar and page commands through the test fixture and looks at what
 * reaches the tabs. An entry goes through openAddress or openAlternateSearch, which may load in
 * the selected tab, open another, show a built-in page or do nothing but report an error. Whether
 * the bar is open matters, since showOmnibar also decides where the next address goes. Loads are
 * recorded by the fake page behind each tab, and settings requests by the coordinator.
 */
#include <gtest/gtest.h>

#include "core/ai/tab/TabChat.h"
#include "core/ai/ChatSession.h"
#include "support/WindowFixture.h"

using namespace mirl;
using test::savedPage;

class AddressBar : public test::WindowTest {
protected:
    // One page is shown and its load finished before each test, so the tests start from one tab
    // with one recorded load. The counts below build on that.
    void SetUp() override {
        page = showPages(1)[0];
        finishLoading(*page, "page");
    }
    std::shared_ptr<BrowserTab> page;
};

TEST_F(AddressBar, TextThatResolvesToNothingLeavesTheBarOpen) {
    // Two words are no address and go to the search engine, whose template is unusable here, so
    // there is nothing to load.
    setPreferences([](BrowserPreferences& p) {
        p.searchEngine = SearchEngine::custom;
        p.customSearchTemplate = "not a template";
    });
    window->showOmnibar(false, "two words");
    window->openAddress("two words", false);
    EXPECT_TRUE(window->omnibar.visible.get());
    EXPECT_EQ(window->tabs().size(), 1u);
    // The single load is the one from SetUp.
    EXPECT_EQ(pageOf(*page).loads.size(), 1u);
}

TEST_F(AddressBar, AnAddressLoadsHereUnlessANewTabIsAsked) {
    window->showOmnibar(false);
    window->openAddress("example.org", false);
    EXPECT_FALSE(window->omnibar.visible.get());
    EXPECT_EQ(pageOf(*page).loads.back(), "https://example.org");
    EXPECT_EQ(window->tabs().size(), 1u);

    // The bar was opened for a new tab, and that wins over the false passed to openAddress in the
    // next line.
    window->showOmnibar(true);
    window->openAddress("example.net", false);
    EXPECT_EQ(window->tabs().size(), 2u);
    EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(), "https://example.net");

    // The bar is closed by now, so the argument alone asks for the third tab.
    window->openAddress("example.com/x", true);
    EXPECT_EQ(window->tabs().size(), 3u);
}

TEST_F(AddressBar, APinsAddressOpensBesideThePage) {
    // Upper case, the default port 443 and the missing final slash all differ from the address
    // typed below, and the pin must still match it.
    SavedTab pin = savedPage("HTTPS://Pinned.Example:443", "pin");
    app.updateProfile(first, [&](Profile& p) { p.pinShortcuts = std::vector<SavedTab>{pin}; });
    window->openAddress("https://pinned.example/", false);  // bar closed: no pin match
    EXPECT_EQ(window->tabs().size(), 1u);
    window->showOmnibar(false);
    // The same address, now with the bar open, matches the pin and opens a second tab. The first
    // page keeps its last load.
    window->openAddress("https://pinned.example/", false);
    EXPECT_EQ(window->tabs().size(), 2u);
    EXPECT_EQ(pageOf(*page).loads.back(), "https://pinned.example/");  // the earlier load, not replaced
}

TEST_F(AddressBar, TheHistoryAddressTurnsTheTabIntoTheHistoryPage) {
    window->showOmnibar(false);
    window->openAddress("mirl://history", false);
    EXPECT_EQ(window->tabs().size(), 1u);
    EXPECT_EQ(page->page.get(), BrowserPage::history);
    // A built-in page has no address, so both the live tab and its saved entry in the workspace
    // must drop theirs.
    EXPECT_FALSE(page->url.get());
    EXPECT_EQ(page->title.get(), title(BrowserPage::history));
    EXPECT_FALSE(page->loading.get());
    EXPECT_EQ(window->tabStrip.workspaces[first].tabs[0].page, BrowserPage::history);
    EXPECT_FALSE(window->tabStrip.workspaces[first].tabs[0].address);
}

TEST_F(AddressBar, TheNewTabPageReusesABlankTab) {
    window->showPage(BrowserPage::web, true);
    auto blank = window->selectedTab();
    EXPECT_TRUE(blank->isSettledOnURL());
    // Selecting the first page again shows that the blank tab is found among the other tabs, not
    // just when it is already selected.
    window->selectTab(*page);
    window->showPage(BrowserPage::web, true);
    EXPECT_EQ(window->selectedTab(), blank);
    EXPECT_EQ(window->tabs().size(), 2u);
}

TEST_F(AddressBar, TheAskPageNeedsTheAIFeatures) {
    setPreferences([](BrowserPreferences& p) { p.aiFeaturesEnabled = false; });
    window->showPage(BrowserPage::ask, false);
    EXPECT_EQ(page->page.get(), BrowserPage::web);
    // An unset preference counts as switched on, so only an explicit false blocks the page.
    setPreferences([](BrowserPreferences& p) { p.aiFeaturesEnabled.reset(); });
    window->showPage(BrowserPage::ask, false);
    EXPECT_EQ(page->page.get(), BrowserPage::ask);

    window->showPage(BrowserPage::settings, false);
    EXPECT_EQ(coordinator.settings.back().second, "general");
    // Settings and profiles are handed to the coordinator and open no tab, even when a new one is
    // asked for.
    window->showPage(BrowserPage::profiles, true);
    EXPECT_EQ(coordinator.settings.back().second, "profiles");
    EXPECT_EQ(window->tabs().size(), 1u);
}

TEST_F(AddressBar, AnAISearchFromABlankTabAsksThereWithTheChosenModel) {
    struct Case {
        SearchRedirect::Provider provider;
        std::optional<AIProvider> preference;
        std::optional<AIProvider> expected;
    };
    // A named provider is used directly, and automatic leaves the override empty. Apple
    // Intelligence means the on-device model unless the preference already picks the private
    // cloud.
    const Case cases[] = {
        {SearchRedirect::Provider::claude, std::nullopt, AIProvider::claude},
        {SearchRedirect::Provider::chatgpt, std::nullopt, AIProvider::chatgpt},
        {SearchRedirect::Provider::automatic, std::nullopt, std::nullopt},
        {SearchRedirect::Provider::appleIntelligence, std::nullopt, AIProvider::onDevice},
        {SearchRedirect::Provider::appleIntelligence, AIProvider::privateCloud, AIProvider::privateCloud},
    };
    for (const auto& c : cases) {
        setPreferences([&](BrowserPreferences& p) {
            SearchRedirect redirect;
            redirect.provider = c.provider;
            p.alternateSearch = redirect;
            p.aiProvider = c.preference;
        });
        // The previous round turned its blank tab into an ask page, so this opens a fresh one. The
        // count is taken afterwards, so it shows whether the search itself adds a tab.
        window->showPage(BrowserPage::web, true);
        auto blank = window->selectedTab();
        auto count = window->tabs().size();
        std::string asked;
        // The listener has to be in place before the search, because the question is announced
        // during that call.
        auto connection = TabChat::chatGPTSearchOf(*blank).questionStarted.connect(
            [&](const std::string& question) { asked = question; });
        window->openAlternateSearch("  why is the sky blue \n");
        EXPECT_EQ(window->tabs().size(), count);  // the blank tab was reused
        EXPECT_EQ(blank->page.get(), BrowserPage::ask);
        EXPECT_EQ(asked, "why is the sky blue");
        EXPECT_EQ(TabChat::chatGPTSearchOf(*blank).providerOverride.get(), c.expected);
        // The listener writes to a string that ends with this round, while the tab lives on.
        connection.disconnect();
    }
}

TEST_F(AddressBar, AnAlternateSearchWithoutAUsableTemplateSaysSo) {
    SearchRedirect redirect;
    redirect.provider = SearchRedirect::Provider::custom;
    redirect.customTemplate = "http://search.example/?q={query}";
    setPreferences([&](BrowserPreferences& p) { p.alternateSearch = redirect; });
    // A query of spaces is dropped before the template is looked at, so the bad template raises no
    // error yet.
    window->openAlternateSearch("   ");
    EXPECT_FALSE(window->error.get());
    window->openAlternateSearch("cats");
    EXPECT_EQ(window->error.get(), "use an HTTPS search URL with one {query} placeholder");

    redirect.customTemplate = "https://search.example/?q={query}";
    // The preferences hold their own copy of the redirect, so each change to the local one has to
    // be stored again.
    setPreferences([&](BrowserPreferences& p) { p.alternateSearch = redirect; });
    window->openAlternateSearch("cats");
    EXPECT_EQ(pageOf(*page).loads.back(), "https://search.example/?q=cats");

    // Switched off: nothing at all; unset: the default redirect to Perplexity.
    redirect.enabled = false;
    setPreferences([&](BrowserPreferences& p) { p.alternateSearch = redirect; });
    window->openAlternateSearch("dogs");
    // The last load is still the one for cats, which shows that the search for dogs went nowhere.
    EXPECT_EQ(pageOf(*page).loads.back(), "https://search.example/?q=cats");
    setPreferences([&](BrowserPreferences& p) { p.alternateSearch.reset(); });
    window->openAlternateSearch("dogs");
    EXPECT_NE(pageOf(*page).loads.back().find("perplexity"), std::string::npos);
}

TEST_F(AddressBar, ThePageTakesTheFocusBackOnlyWhenNothingElseHoldsIt) {
    native.shown = page->existingWebView().get();
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool focuses;
    };
    // Each case puts one obstacle in the way. The case without any must stay last, because the
    // check after the loop needs the focus it leaves behind.
    const Case cases[] = {
        {"a sheet is attached", [&] { native.sheet = true; }, false},
        {"the window is not key", [&] { native.key = false; }, false},
        {"the address bar is open", [&] { window->omnibar.visible = true; }, false},
        {"the find bar is open", [&] { window->find.visible = true; }, false},
        {"onboarding", [&] { app.onboardingVisible = true; }, false},
        {"the page is not in the window", [&] { native.shown = nullptr; }, false},
        {"nothing in the way", [] {}, true},
    };
    for (const auto& c : cases) {
        // Everything is reset before each case, so an obstacle from the round before cannot hide a
        // missing check.
        native.sheet = false;
        native.key = true;
        native.focused = nullptr;
        native.shown = page->existingWebView().get();
        native.focusRequests = 0;
        window->omnibar.visible = false;
        window->find.visible = false;
        app.onboardingVisible = false;
        c.setUp();
        window->focusPage();
        EXPECT_EQ(native.focusRequests, c.focuses ? 1 : 0) << c.name;
    }
    // Already focused: left alone.
    window->focusPage();
    EXPECT_EQ(native.focusRequests, 1);
}
