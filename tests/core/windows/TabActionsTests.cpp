#include <gtest/gtest.h>

#include "core/privacy/ContentBlocker.h"
#include "core/tabs/window/TabTextPrompt.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

class TabActions : public WindowTest {
protected:
    TabActions() {
        app.copyText = [this](const std::string& text) { clipboard.push_back(text); };
    }
    std::optional<std::string> noticeText() {
        const auto& notice = window->feedback.notice.get();
        return notice ? std::optional<std::string>(notice->text) : std::nullopt;
    }
    std::string noticeIcon() {
        const auto& notice = window->feedback.notice.get();
        return notice ? notice->icon : std::string();
    }
    std::vector<std::string> favoriteAddresses(const Uuid& profileID) {
        std::vector<std::string> out;
        for (const auto& favorite : app.profile(profileID)->favorites) out.push_back(favorite.address);
        return out;
    }
    std::optional<SiteSettings> site(const std::string& key) {
        const auto& settings = app.profile(first)->siteSettings;
        if (!settings || !settings->contains(key)) return std::nullopt;
        return settings->at(key);
    }
    Uuid addProfile(bool privateMode, const std::string& name = "other") {
        Profile profile;
        profile.name = name;
        profile.privateMode = privateMode;
        app.profiles.modify([&](auto& all) { all.push_back(profile); });
        return profile.id;
    }
    std::vector<std::string> shortcutAddresses() {
        std::vector<std::string> out;
        for (const auto& s : app.profile(first)->pinShortcuts.value_or(std::vector<SavedTab>{}))
            out.push_back(s.address.value_or(""));
        return out;
    }

    // The page of a tab asked to close lets it go.
    void letClose(BrowserTab& tab) {
        if (tab.closeRequested && tab.existingWebView()) pageOf(tab).closeRequested().emit();
        env.mainQueue.runUntilIdle();
    }

    std::vector<std::string> clipboard;
};

// ---- profiles ----

TEST_F(TabActions, CreatingProfilesKeepsTheirNamesAndCyclesTheTint) {
    const std::string fifty(50, 'n');
    window->createProfile("  " + fifty, "🌱🌲🌳🌴🌵🌾", false);
    const Profile made = app.profiles.get().back();
    EXPECT_EQ(made.name, "  " + std::string(38, 'n'));
    EXPECT_EQ(made.emoji, "🌱🌲🌳🌴");
    EXPECT_EQ(made.tint, 2);
    EXPECT_EQ(window->selectedProfileID.get(), made.id);

    window->createProfile(" \n ", "", true);
    EXPECT_EQ(app.profiles.get().back().name, "untitled");
    EXPECT_TRUE(app.profiles.get().back().privateMode);
    EXPECT_EQ(app.profiles.get().back().tint, 3);
    window->createProfile("five", "", false);
    EXPECT_EQ(app.profiles.get().back().tint, 0);
}

TEST_F(TabActions, ANinthProfileIsRefusedWithTheWindowsError) {
    while (app.profiles.get().size() < 8) addProfile(false);
    window->createProfile("nine", "", false);
    EXPECT_EQ(app.profiles.get().size(), 8u);
    EXPECT_EQ(window->error.get(), "mirl supports up to 8 profiles");
}

TEST_F(TabActions, SteppingThroughProfilesStopsAtEitherEnd) {
    showPages(1);
    window->switchProfile(-1, false);
    EXPECT_EQ(window->selectedProfileID.get(), first);
    window->switchProfile(1, false);
    EXPECT_EQ(window->selectedProfileID.get(), second);
    window->switchProfile(1, false);
    EXPECT_EQ(window->selectedProfileID.get(), second);
    window->switchProfile(-1, false);
    EXPECT_EQ(window->selectedProfileID.get(), first);
}

// ---- favourites, zoom, addresses ----

TEST_F(TabActions, TogglingAFavouriteTwiceRestoresTheList) {
    auto tabs = showPages(1);
    Favorite split;
    split.address = tabs[0]->url.get()->absoluteString();
    split.split = SavedBookmarkSplit{};
    app.updateProfile(first, [&](Profile& p) { p.favorites.push_back(split); });
    EXPECT_FALSE(window->library.isFavorite(*tabs[0]));

    window->library.toggleFavorite(*tabs[0]);
    EXPECT_TRUE(window->library.isFavorite(*tabs[0]));
    EXPECT_EQ(favoriteAddresses(first), (std::vector<std::string>{split.address, split.address}));
    EXPECT_EQ(noticeText(), "favorited");
    EXPECT_EQ(noticeIcon(), "favoriteFilled");

    window->library.toggleFavorite(*tabs[0]);
    EXPECT_EQ(favoriteAddresses(first), (std::vector<std::string>{split.address}));
    EXPECT_EQ(noticeText(), "unfavorited");
}

TEST_F(TabActions, OnlyWebAddressesWithoutAUserBecomeFavourites) {
    struct Case {
        const char* address;
        bool added;
    };
    const Case cases[] = {
        {"https://example.com/a", true},
        {"http://example.com/b", true},
        // Addresses naming a user or a password are never kept.
        {"https://:secret@example.com/c", false},
        {"https://user@example.com/d", false},
        {"ftp://example.com/e", false},
    };
    auto tabs = showPages(1);
    for (const auto& c : cases) {
        tabs[0]->url = Url::parse(c.address);
        window->library.toggleFavorite(*tabs[0]);
        EXPECT_EQ(window->library.isFavorite(*tabs[0]), c.added) << c.address;
    }
}

TEST_F(TabActions, ZoomIsClampedKeptPerSiteAndAnnounced) {
    auto tabs = showPages(1);
    auto& page = pageOf(*tabs[0]);
    page.zoom = 0.9;
    window->setZoom(1.0);
    EXPECT_EQ(page.zoom, 1.0);
    EXPECT_EQ(noticeText(), "zoom · 100%");
    EXPECT_EQ(noticeIcon(), "zoomIn");
    ASSERT_TRUE(site("https://example.com"));
    EXPECT_EQ(site("https://example.com")->zoom, 1.0);
    // A record made for a first choice carries the user-agent preference.
    EXPECT_EQ(site("https://example.com")->userAgent, app.preferences().effectiveUserAgentMode());

    window->setZoom(5);
    EXPECT_EQ(page.zoom, 3.0);
    EXPECT_EQ(noticeText(), "zoom · 300%");
    window->feedback.dismiss();
    const int writes = page.zoomWrites;
    window->setZoom(3.1);
    EXPECT_EQ(page.zoomWrites, writes);
    EXPECT_EQ(noticeText(), std::nullopt);

    window->setZoom(0.2);
    EXPECT_EQ(site("https://example.com")->zoom, 0.5);
    EXPECT_EQ(noticeIcon(), "zoomOut");
    window->setZoom(1.0 / 0.0);
    EXPECT_EQ(page.zoom, 0.5);
    window->setZoom(0.67);
    EXPECT_EQ(noticeText(), "zoom · 67%");
}

TEST_F(TabActions, ResettingAtFullSizeStillAnswers) {
    auto tabs = showPages(1);
    auto& page = pageOf(*tabs[0]);
    window->resetZoom();
    EXPECT_EQ(noticeText(), "zoom · 100%");
    EXPECT_EQ(noticeIcon(), "zoomOut");
    EXPECT_FALSE(site("https://example.com"));
    page.zoom = 1.5;
    window->resetZoom();
    EXPECT_EQ(page.zoom, 1.0);
    EXPECT_EQ(site("https://example.com")->zoom, 1.0);
}

TEST_F(TabActions, AStoredZoomComesBackInANewTabOfTheSite) {
    auto tabs = showPages(1);
    window->setZoom(1.3);
    auto other = window->openTab(Url::parse("https://example.com/other"));
    ASSERT_TRUE(other && other->existingWebView());
    EXPECT_DOUBLE_EQ(pageOf(*other).zoom, 1.3);
}

TEST_F(TabActions, CopyingAnAddressPutsItOnTheClipboard) {
    auto tabs = showPages(1);
    window->copyAddress();
    EXPECT_EQ(clipboard, std::vector<std::string>{"https://example.com/0"});
    EXPECT_EQ(noticeText(), "address copied");
    window->feedback.dismiss();
    tabs[0]->url = std::nullopt;
    window->copyLink(*tabs[0]);
    EXPECT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(noticeText(), std::nullopt);
}

TEST_F(TabActions, MutingCommandsOnlyTheSourcesThatDiffer) {
    auto tabs = showPages(1);
    auto& page = pageOf(*tabs[0]);
    MediaSource playing, quiet;
    playing.id = "main:a";
    playing.elementID = "a";
    playing.frame = 7;
    quiet.id = "main:b";
    quiet.elementID = "b\"";
    quiet.muted = true;
    tabs[0]->mediaSources.media = {playing, quiet};
    window->toggleMute(*tabs[0]);
    ASSERT_EQ(page.frameScripts.size(), 1u);
    EXPECT_EQ(page.frameScripts[0].frameID, 7u);
    EXPECT_NE(page.frameScripts[0].source.find("(\"a\", \"mute\", 0)"), std::string::npos);
    EXPECT_EQ(noticeText(), "muted");

    playing.muted = true;
    tabs[0]->mediaSources.media = {playing, quiet};
    window->toggleMute(*tabs[0]);
    ASSERT_EQ(page.frameScripts.size(), 3u);
    EXPECT_NE(page.frameScripts[2].source.find("(\"b\\\"\", \"mute\", 0)"), std::string::npos);
    EXPECT_EQ(noticeText(), "unmuted");
}

// ---- site choices ----

TEST_F(TabActions, NeverSavingPasswordsClearsTheSitesOffersInEveryWindow) {
    showPages(1);
    auto other = app.openWindow(first, std::nullopt, false);
    PasswordOffer offer;
    offer.profileID = first;
    offer.origin = "https://example.com";
    PasswordOffer elsewhere = offer;
    elsewhere.id = Uuid::make();
    PasswordOffer otherSite = offer;
    otherSite.id = Uuid::make();
    otherSite.origin = "https://other.example";

    // Not the window's current offer: nothing.
    window->passwords.passwordOffer = otherSite;
    window->passwordFill.neverSavePasswords(offer);
    EXPECT_FALSE(site("https://example.com"));

    window->passwords.passwordOffer = offer;
    other->passwords.passwordOffer = elsewhere;
    window->passwordFill.neverSavePasswords(offer);
    ASSERT_TRUE(site("https://example.com"));
    EXPECT_EQ(site("https://example.com")->savePasswords, false);
    EXPECT_FALSE(window->passwords.passwordOffer.get());
    EXPECT_FALSE(other->passwords.passwordOffer.get());

    other->passwords.passwordOffer = otherSite;
    window->passwords.passwordOffer = offer;
    window->passwordFill.neverSavePasswords(offer);
    EXPECT_TRUE(other->passwords.passwordOffer.get());
}

TEST_F(TabActions, TheBlockerAllowanceTogglesTheHostEntirely) {
    auto tabs = showPages(1);
    finishLoading(*tabs[0]);
    app.updateProfile(first, [](Profile& p) { p.allowedSites = {"example.com", "a.test", "example.com"}; });
    window->toggleSiteBlockerAllowance();
    EXPECT_EQ(app.profile(first)->allowedSites, std::vector<std::string>{"a.test"});
    window->toggleSiteBlockerAllowance();
    EXPECT_EQ(app.profile(first)->allowedSites, (std::vector<std::string>{"a.test", "example.com"}));
    EXPECT_EQ(pageOf(*tabs[0]).reloads, 2);
}

TEST_F(TabActions, TogglingTheBlockerOnAPageWithoutAHostDoesNothing) {
    auto tabs = showTabs({savedPage("file:///tmp/page.html")});
    app.updateProfile(first, [](Profile& p) { p.allowedSites = {"example.com"}; });
    window->toggleSiteBlockerAllowance();
    EXPECT_EQ(app.profile(first)->allowedSites, std::vector<std::string>{"example.com"});
    if (tabs[0]->existingWebView()) {
        EXPECT_EQ(pageOf(*tabs[0]).reloads, 0);
    }
}

// The blocker's rules follow the allowance in every page of the profile, in every window, and
// only where the host is exactly the one allowed.
TEST_F(TabActions, TheBlockerAllowanceReachesThePagesOfTheSite) {
    struct List final : ContentRuleList {};
    const ContentRuleListRef ads = std::make_shared<List>(), trackers = std::make_shared<List>();
    const std::vector<ContentRuleListRef> all{ads, trackers};
    app.blocker().ruleLists = all;
    auto tabs = showTabs({savedPage("https://example.com/a"), savedPage("https://www.example.com/")});
    window->selectTab(*tabs[1]);
    auto other = app.openWindow(first, std::nullopt, false);
    auto elsewhere = other->openTab(*Url::parse("https://example.com/b"));
    ASSERT_TRUE(elsewhere && elsewhere->existingWebView());
    window->selectTab(*tabs[0]);
    for (auto* tab : {tabs[0].get(), tabs[1].get(), elsewhere.get()})
        EXPECT_EQ(pageOf(*tab).contentRuleLists, all) << tab->url.get()->absoluteString();

    window->toggleSiteBlockerAllowance();
    EXPECT_TRUE(pageOf(*tabs[0]).contentRuleLists.empty());
    EXPECT_TRUE(pageOf(*elsewhere).contentRuleLists.empty());
    EXPECT_EQ(pageOf(*tabs[1]).contentRuleLists, all);

    // A rebuilt list replaces the old one even though it carries the same rules.
    const ContentRuleListRef rebuilt = std::make_shared<List>();
    app.blocker().ruleLists = std::vector<ContentRuleListRef>{ads, rebuilt};
    window->toggleSiteBlockerAllowance();
    EXPECT_EQ(app.profile(first)->allowedSites, std::vector<std::string>{});
    for (auto* tab : {tabs[0].get(), tabs[1].get(), elsewhere.get()})
        EXPECT_EQ(pageOf(*tab).contentRuleLists, (std::vector<ContentRuleListRef>{ads, rebuilt}))
            << tab->url.get()->absoluteString();

    // The blocker switched off: no page keeps a list; a new page starts without them.
    app.updateProfile(first, [](Profile& p) { p.blockerEnabled = false; });
    window->reloadContentRules();
    for (auto* tab : {tabs[0].get(), tabs[1].get(), elsewhere.get()}) EXPECT_TRUE(pageOf(*tab).contentRuleLists.empty());
    auto fresh = window->openTab(*Url::parse("https://c.test/"));
    ASSERT_TRUE(fresh && fresh->existingWebView());
    EXPECT_TRUE(pageOf(*fresh).contentRuleLists.empty());
}

// Navigating from an allowed site to another one brings the blocker's rules back for the new
// document.
TEST_F(TabActions, ANavigationTakesTheRulesOfItsOwnHost) {
    struct List final : ContentRuleList {};
    const ContentRuleListRef rules = std::make_shared<List>();
    app.blocker().ruleLists = std::vector<ContentRuleListRef>{rules};
    app.updateProfile(first, [](Profile& p) { p.allowedSites = {"example.com"}; });
    auto tabs = showPages(1);
    EXPECT_TRUE(pageOf(*tabs[0]).contentRuleLists.empty());
    tabs[0]->load(*Url::parse("https://other.test/"));
    NavigationAction action;
    action.address = "https://other.test/";
    WebpagePreferences preferences;
    ASSERT_EQ(tabs[0]->decideMainFrameNavigation(action, preferences), NavigationPolicy::allow);
    EXPECT_EQ(pageOf(*tabs[0]).contentRuleLists, std::vector<ContentRuleListRef>{rules});
}

// After a password setting changed, every page of every profile in every window carries the
// browser's scripts afresh, its message handlers given once, and the extensions' after them;
// tabs without a page stay without.
TEST_F(TabActions, APasswordSettingGivesEveryLivePageFreshScripts) {
    auto tabs = showPages(2);
    ASSERT_FALSE(tabs[1]->existingWebView());
    auto other = app.openWindow(second, std::nullopt, false);
    auto secondProfileTab = other->openTab(*Url::parse("https://second.test/"));
    ASSERT_TRUE(secondProfileTab && secondProfileTab->existingWebView());
    const std::vector<FakeWebPage*> pages{&pageOf(*tabs[0]), &pageOf(*secondProfileTab)};
    const auto installed = pages[0]->userScripts.size();
    ASSERT_GT(installed, 0u);
    std::vector<int> registrations;
    for (auto* page : pages) {
        page->addUserScript(UserScript{"stale()"});
        registrations.push_back(page->handlerRegistrations);
    }
    PasswordOffer offer;
    offer.profileID = first;
    window->passwords.passwordOffer = offer;

    setPreferences([](BrowserPreferences& p) { p.savePasswords = false; });
    for (std::size_t i = 0; i < pages.size(); ++i) {
        ASSERT_EQ(pages[i]->userScripts.size(), installed) << i;
        EXPECT_NE(pages[i]->userScripts.back().source, "stale()") << i;
        EXPECT_EQ(pages[i]->handlerRegistrations, registrations[i]) << i;
        // The extensions' scripts follow the browser's.
        EXPECT_TRUE(pages[i]->extensionScriptsIn) << i;
    }
    EXPECT_FALSE(window->passwords.passwordOffer.get());
    EXPECT_FALSE(tabs[1]->existingWebView());
    window->selectTab(*tabs[1]);
    ASSERT_TRUE(tabs[1]->existingWebView());
    EXPECT_EQ(pageOf(*tabs[1]).userScripts.size(), installed);

    // Another setting leaves the scripts alone; the other password settings renew them.
    struct Case {
        const char* name;
        std::function<void(BrowserPreferences&)> change;
        bool renews;
    };
    const Case cases[] = {
        {"haptics", [](BrowserPreferences& p) { p.haptics = false; }, false},
        {"autofill", [](BrowserPreferences& p) { p.autofillPasswords = false; }, true},
        {"system picker", [](BrowserPreferences& p) { p.systemPasswordPicker = true; }, true},
        {"save again", [](BrowserPreferences& p) { p.savePasswords = true; }, true},
    };
    for (const auto& c : cases) {
        pages[1]->addUserScript(UserScript{"stale()"});
        setPreferences(c.change);
        EXPECT_EQ(pages[1]->userScripts.back().source == "stale()", !c.renews) << c.name;
    }
}

// ---- pins ----

TEST_F(TabActions, MovingPinsFollowsTheirShortcuts) {
    struct Case {
        int moved, target;
        bool after;
        const char* order;
    };
    const Case cases[] = {
        {0, 2, false, "BACD"},
        {0, 2, true, "BCAD"},
        {3, 0, false, "DABC"},
        {0, 3, true, "BCDA"},
        {1, 1, false, "ABCD"},
    };
    std::vector<SavedTab> saved;
    for (char letter : std::string("ABCD")) saved.push_back(savedPage(std::string("https://") + letter + ".test/"));
    auto tabs = showTabs(saved);
    for (auto& tab : tabs) ASSERT_TRUE(window->pinTab(*tab, false));
    const auto pinned = app.profile(first)->pinShortcuts;
    for (const auto& c : cases) {
        app.updateProfile(first, [&](Profile& p) { p.pinShortcuts = pinned; });
        window->movePin(*tabs[static_cast<std::size_t>(c.moved)], *tabs[static_cast<std::size_t>(c.target)], c.after);
        std::string order;
        for (const auto& address : shortcutAddresses()) order += static_cast<char>(std::toupper(address[8]));
        EXPECT_EQ(order, c.order) << c.moved << " to " << c.target;
    }
}

TEST_F(TabActions, MovingAPinNowhereChangesNothingAndSavesNothing) {
    auto tabs = showPages(3);
    ASSERT_TRUE(window->pinTab(*tabs[0], false));
    ASSERT_TRUE(window->pinTab(*tabs[1], false));
    auto other = app.openWindow(second, std::nullopt, false);
    auto foreign = other->openTab(*Url::parse("https://second.test/"));
    ASSERT_TRUE(foreign && other->pinTab(*foreign, false));
    const auto before = shortcutAddresses();
    app.saveSessionNow();
    ASSERT_FALSE(app.savePending());

    struct Case {
        const char* name;
        BrowserTab& pin;
        BrowserTab& target;
    };
    const Case cases[] = {
        {"onto itself", *tabs[0], *tabs[0]},
        {"onto another profile's pin", *tabs[0], *foreign},
        {"another profile's pin moved here", *foreign, *tabs[1]},
        {"a tab without a pin", *tabs[2], *tabs[0]},
        {"onto a tab without a pin", *tabs[1], *tabs[2]},
    };
    for (const auto& c : cases) {
        window->movePin(c.pin, c.target, true);
        EXPECT_EQ(shortcutAddresses(), before) << c.name;
        EXPECT_FALSE(app.savePending()) << c.name;
    }
}

TEST_F(TabActions, APinsHomeAddressNeverNamesAUserOrPassword) {
    auto tabs = showTabs({savedPage("https://user:secret@example.com/inbox"), savedPage("https://example.com/plain")});
    ASSERT_TRUE(window->pinTab(*tabs[0], false));
    ASSERT_TRUE(window->pinTab(*tabs[1], false));
    EXPECT_FALSE(tabs[0]->pinnedAddress);
    EXPECT_EQ(tabs[1]->pinnedAddress, "https://example.com/plain");
}

TEST_F(TabActions, APinThatLeftItsPageCanReturnMoveItsPageOrPopOut) {
    auto tabs = showPages(2);
    auto pin = tabs[0];
    ASSERT_TRUE(window->pinTab(*pin, true));
    EXPECT_FALSE(window->hasLeftPinnedPage(*pin));
    EXPECT_EQ(window->popOutPinnedTab(*pin, false), nullptr);

    pin->url = Url::parse("https://EXAMPLE.com:443/0");
    EXPECT_FALSE(window->hasLeftPinnedPage(*pin));
    pin->url = Url::parse("https://example.com/elsewhere");
    EXPECT_TRUE(window->hasLeftPinnedPage(*pin));

    window->selectTab(*tabs[1]);
    window->openPinnedTab(*pin);
    EXPECT_EQ(window->selectedTab(), pin);
    EXPECT_EQ(pageOf(*pin).loads.back(), "https://example.com/0");

    // The page shown now becomes the pin's page, in the shortcut too.
    pin->url = Url::parse("https://example.com/elsewhere");
    window->pinCurrentPage(*pin);
    EXPECT_EQ(pin->pinnedAddress, "https://example.com/elsewhere");
    EXPECT_EQ(shortcutAddresses(), std::vector<std::string>{"https://example.com/elsewhere"});
    // Addresses with a user never become a pinned page.
    pin->url = Url::parse("https://user@example.com/x");
    window->pinCurrentPage(*pin);
    EXPECT_EQ(pin->pinnedAddress, "https://example.com/elsewhere");

    pin->url = Url::parse("https://example.com/third");
    auto popped = window->popOutPinnedTab(*pin, false);
    ASSERT_EQ(popped, pin);
    EXPECT_FALSE(pin->pinned.get());
    EXPECT_FALSE(pin->pinnedAddress);
    // The pin stays, shown through its preview.
    EXPECT_EQ(shortcutAddresses().size(), 1u);
}

// ---- moving and copying ----

TEST_F(TabActions, DuplicatingAPinMakesAPlainCopyAtTheEnd) {
    auto tabs = showPages(2);
    ASSERT_TRUE(window->pinTab(*tabs[0], true));
    tabs[0]->pinnedTitle = std::string("home");
    window->duplicateTab(*tabs[0]);
    auto copy = window->selectedTab();
    ASSERT_NE(copy, tabs[0]);
    EXPECT_FALSE(copy->pinned.get());
    EXPECT_FALSE(copy->pinnedShortcutID);
    EXPECT_EQ(copy->pinnedTitle.get(), "home");
    EXPECT_EQ(copy->pinPresentation.get(), "row");
    EXPECT_EQ(workspaceIDs(first).back(), copy->id);
    EXPECT_EQ(copy->url.get(), tabs[0]->url.get());
}

TEST_F(TabActions, ADuplicateStaysInItsGroupWhileTheGroupExists) {
    auto tabs = showPages(2);
    const Uuid group = window->createGroup(tabs[1].get());
    window->duplicateTab(*tabs[1]);
    EXPECT_EQ(window->selectedTab()->groupID, group);

    SavedTab orphan = tabs[0]->savedTab();
    orphan.groupID = Uuid::make();
    window->openSavedTab(orphan);
    EXPECT_FALSE(window->selectedTab()->groupID);
}

TEST_F(TabActions, MovingAPinnedTabToAnotherProfileUnpinsItEverywhere) {
    auto tabs = showPages(2);
    ASSERT_TRUE(window->pinTab(*tabs[0], false));
    const Url address = *tabs[0]->url.get();
    window->moveTabToProfile(*tabs[0], second);
    EXPECT_EQ(window->selectedProfileID.get(), second);
    auto moved = window->selectedTab();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->profileID, second);
    EXPECT_EQ(moved->url.get(), address);
    EXPECT_TRUE(moved->pinned.get());
    EXPECT_TRUE(app.profile(first)->pinShortcuts.value_or(std::vector<SavedTab>{}).empty());
    letClose(*tabs[0]);
    EXPECT_TRUE(tabs[0]->isDisposed.get());
    EXPECT_EQ(workspaceIDs(first), std::vector<Uuid>{tabs[1]->id});
}

TEST_F(TabActions, MovesThatCantHappenChangeNothing) {
    auto tabs = showPages(1);
    window->moveTabToProfile(*tabs[0], first);
    window->moveTabToProfile(*tabs[0], Uuid::make());
    EXPECT_EQ(window->selectedProfileID.get(), first);
    EXPECT_FALSE(tabs[0]->isDisposed.get());

    // A private page never goes into a regular profile.
    const Uuid secret = addProfile(true, "secret");
    window->selectProfile(secret, false);
    auto hidden = window->openTab(Url::parse("https://private.test/"));
    ASSERT_TRUE(hidden);
    window->moveTabToProfile(*hidden, first);
    EXPECT_EQ(window->selectedProfileID.get(), secret);
    EXPECT_FALSE(hidden->isDisposed.get());
    EXPECT_TRUE(window->tabStrip.workspaces[first].tabs.size() == 1);
}

TEST_F(TabActions, ATabOpenedInANewWindowLeavesThisOne) {
    auto tabs = showPages(2);
    const auto address = tabs[1]->url.get();
    window->openInNewWindow(*tabs[1]);
    ASSERT_EQ(app.windows.get().size(), 2u);
    auto& opened = *app.windows.get().back();
    ASSERT_NE(&opened, window.get());
    auto moved = opened.selectedTab();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->url.get(), address);
    EXPECT_EQ(opened.tabs().size(), 1u);
    letClose(*tabs[1]);
    EXPECT_TRUE(tabs[1]->isDisposed.get());
    EXPECT_EQ(coordinator.shown.back(), &opened);
}

// ---- selection actions ----

TEST_F(TabActions, PinningASelectionPutsTheTabsInTheRowAndClearsIt) {
    auto tabs = showPages(4);
    window->tabList.selectedTabIDs = {tabs[0]->id, tabs[1]->id, tabs[2]->id};
    EXPECT_EQ(window->selectedSidebarTabs(*tabs[3]).size(), 1u);
    EXPECT_EQ(window->selectedSidebarTabs(*tabs[1]).size(), 3u);
    window->togglePinnedSelection(*tabs[1]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(tabs[static_cast<std::size_t>(i)]->pinned.get());
        EXPECT_EQ(tabs[static_cast<std::size_t>(i)]->pinPresentation.get(), "row");
    }
    EXPECT_TRUE(window->tabList.selectedTabIDs.get().empty());

    window->tabList.selectedTabIDs = {tabs[0]->id, tabs[1]->id};
    window->togglePinnedSelection(*tabs[0]);
    EXPECT_FALSE(tabs[0]->pinned.get());
    EXPECT_FALSE(tabs[1]->pinned.get());
    EXPECT_TRUE(tabs[2]->pinned.get());
}

TEST_F(TabActions, ClosingOtherTabsKeepsTheChosenAndThePinned) {
    auto tabs = showPages(5);
    ASSERT_TRUE(window->pinTab(*tabs[4], true));
    window->tabList.selectedTabIDs = {tabs[1]->id, tabs[2]->id};
    window->closeOtherTabs(window->selectedSidebarTabs(*tabs[1]));
    for (auto& tab : tabs) letClose(*tab);
    EXPECT_TRUE(tabs[0]->isDisposed.get());
    EXPECT_TRUE(tabs[3]->isDisposed.get());
    EXPECT_FALSE(tabs[1]->isDisposed.get());
    EXPECT_FALSE(tabs[4]->isDisposed.get());

    window->closeSelectedTabs(*tabs[2]);
    for (auto& tab : tabs) letClose(*tab);
    EXPECT_TRUE(tabs[1]->isDisposed.get());
    EXPECT_TRUE(tabs[2]->isDisposed.get());
    EXPECT_TRUE(window->tabList.selectedTabIDs.get().empty());
}

// ---- the title and pinned-address editor ----

TEST_F(TabActions, RenamingKeepsTwoHundredCharactersAndBlanksClearTheName) {
    auto tabs = showPages(2);
    ASSERT_TRUE(window->pinTab(*tabs[1], true));
    struct Case {
        std::size_t tab;
        std::string typed;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {0, "  news  ", "news"},
        {0, std::string(250, 'x'), std::string(200, 'x')},
        {0, " \n ", std::nullopt},
        {1, "home", "home"},
        {1, "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto prompt = TabTextPrompt::make(*window, window->tabHover, *tabs[c.tab], false);
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->messageText(), "rename tab");
        prompt->complete(true, c.typed);
        const auto& stored = c.tab == 1 ? tabs[1]->pinnedTitle.get() : tabs[0]->customTitle.get();
        EXPECT_EQ(stored, c.stored) << c.typed;
    }
    EXPECT_FALSE(tabs[1]->customTitle.get());
    auto prompt = TabTextPrompt::make(*window, window->tabHover, *tabs[0], false);
    prompt->complete(false, "cancelled");
    EXPECT_FALSE(tabs[0]->customTitle.get());
}

TEST_F(TabActions, ThePinnedAddressTakesWebAddressesOnly) {
    auto tabs = showPages(1);
    EXPECT_FALSE(TabTextPrompt::make(*window, window->tabHover, *tabs[0], true));
    ASSERT_TRUE(window->pinTab(*tabs[0], true));
    auto prompt = TabTextPrompt::make(*window, window->tabHover, *tabs[0], true);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->initialText(), "https://example.com/0");
    EXPECT_EQ(prompt->informativeText(), "the return button will open this address.");

    prompt->complete(true, "example.org");
    EXPECT_EQ(tabs[0]->pinnedAddress, "https://example.org");
    EXPECT_EQ(shortcutAddresses(), std::vector<std::string>{"https://example.org"});
    for (const char* typed : {"ftp://example.org/", "", "https://user@example.org/", "https://:secret@example.org/"}) {
        window->error = std::nullopt;
        prompt->complete(true, typed);
        EXPECT_EQ(window->error.get(), "use a valid website address") << typed;
        EXPECT_EQ(tabs[0]->pinnedAddress, "https://example.org");
    }
    prompt->complete(true, "plain words");
    ASSERT_TRUE(tabs[0]->pinnedAddress);
    EXPECT_EQ(tabs[0]->pinnedAddress->rfind("https://www.google.com/search?", 0), 0u);

    // Another profile shown meanwhile: saving does nothing.
    window->selectProfile(second, false);
    prompt->complete(true, "example.net");
    EXPECT_NE(tabs[0]->pinnedAddress, "https://example.net/");
}

}  // namespace
}  // namespace mirl::test
