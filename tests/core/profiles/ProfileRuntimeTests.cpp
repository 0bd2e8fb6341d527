/*
 * Runs profiles through an app and window fixture: first how one runtime and one data store serve
 * each profile, then how a window lets go of a profile. Extension restoration finishes on the
 * fixture's main queue, so the tests decide when it ends by running that queue. Forgetting touches
 * the window's saved workspaces, its live tabs in the runtime, the password offer and the
 * selection, and each of these is checked.
 */
#include <gtest/gtest.h>

#include "core/web/WebsiteDataStore.h"
#include "support/WindowFixture.h"

using namespace mirl;
using test::savedPage;

using ProfileRuntimesTest = test::WindowTest;

TEST_F(ProfileRuntimesTest, OneRuntimePerProfileWithOneExtensionLoad) {
    auto* runtime = app.runtime(first);
    EXPECT_EQ(app.runtime(first), runtime);
    EXPECT_TRUE(runtime->extensionRestoration);
    int finished = 0;
    // A callback given before restoration ends waits for the main queue; one given later runs
    // inside the call.
    runtime->afterExtensionRestoration([&] { ++finished; });
    EXPECT_EQ(finished, 0);
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(finished, 1);
    runtime->afterExtensionRestoration([&] { ++finished; });  // over: at once
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(app.runtime(Uuid::make()));
}

TEST_F(ProfileRuntimesTest, TheCookiePolicyIsInForceWhenTheRuntimeIsHandedOut) {
    struct Case {
        std::optional<bool> blocksCookies;
        bool privateMode;
        bool blocks;
    };
    // An unset choice reads as not blocking. Private mode changes only whether the store is
    // persistent, not the cookie answer.
    const Case cases[] = {
        {std::nullopt, false, false},
        {false, false, false},
        {true, false, true},
        {true, true, true},
    };
    for (const auto& c : cases) {
        Profile profile;
        profile.blocksCookies = c.blocksCookies;
        profile.privateMode = c.privateMode;
        // The profile must be in the list first, because an unknown ID gets no runtime.
        app.profiles.modify([&](auto& all) { all.push_back(profile); });
        auto* runtime = app.runtime(profile.id);
        EXPECT_EQ(runtime->dataStore()->blocksCookies(), c.blocks);
        EXPECT_EQ(runtime->dataStore()->isPersistent(), !c.privateMode);
        if (!c.privateMode) {
            EXPECT_EQ(runtime->dataStore()->identifier(), profile.id);
            EXPECT_EQ(runtime->dataStore(), env.dataStores.persistentStore(profile.id));
        }
    }
}

TEST_F(ProfileRuntimesTest, TabPagesUseTheirProfilesStore) {
    auto tab = showPages(1)[0];
    EXPECT_EQ(tab->store()->dataStore(first), runtime(first).dataStore());
}

using ForgettingProfiles = test::WindowTest;

TEST_F(ForgettingProfiles, TheWindowMovesToTheFirstOtherRegularProfile) {
    Profile secret, third;
    secret.privateMode = true;
    // The order is now secret, first, second, third, so taking simply the first remaining profile
    // would pick the private one.
    app.profiles.modify([&](auto& all) { all.insert(all.begin(), secret), all.push_back(third); });
    showPages(3);
    // Read after the three pages exist, so that only the changes made by forgetting are counted
    // below.
    auto revision = runtime(first).tabsRevision();
    window->tabStrip.closedTabs[first].push_back({savedPage("https://closed.example/"), nullptr});
    PasswordOffer offer;
    offer.profileID = first;
    window->passwords.passwordOffer = offer;
    window->editingProfileID = first;

    window->forgetProfile(first);
    EXPECT_EQ(window->selectedProfileID.get(), second);  // the private profile is skipped
    EXPECT_FALSE(window->passwords.passwordOffer.get());
    EXPECT_FALSE(window->editingProfileID.get());
    // Tabs that remain in the runtime must no longer name this window; the loop also passes when
    // none remain.
    for (const auto& [tabID, tab] : runtime(first).tabs()) EXPECT_NE(tab->windowID, window->id);
    // Three shown pages give three steps of the revision.
    EXPECT_EQ(runtime(first).tabsRevision(), revision + 3);
    EXPECT_FALSE(window->tabStrip.workspaces.count(first) || window->restoredProfiles.count(first) ||
                 window->tabStrip.closedTabs.count(first) || window->tabStrip.recentTabIDs.count(first) ||
                 window->adapters.count(first));
}

TEST_F(ForgettingProfiles, AnOfferForAnotherProfileSurvives) {
    showPages(1);
    window->restoreProfileTabs(second);
    PasswordOffer offer;
    offer.profileID = first;
    window->passwords.passwordOffer = offer;
    window->forgetProfile(second);
    EXPECT_EQ(window->passwords.passwordOffer.get(), offer);
    EXPECT_EQ(window->selectedProfileID.get(), first);
    EXPECT_EQ(window->tabs().size(), 1u);

    // A profile the window never showed: only what exists goes.
    Profile unseen;
    // Forgetting must not create a runtime just to clean it up.
    app.profiles.modify([&](auto& all) { all.push_back(unseen); });
    window->forgetProfile(unseen.id);
    EXPECT_FALSE(app.runtimes().count(unseen.id));
}

TEST_F(ForgettingProfiles, TheWindowsOtherProfilesTabsAreListedForTheCloseWarning) {
    showPages(1);
    // Of the three saved tabs the page and the history tab count and the blank one does not, which
    // gives 2.
    window->tabStrip.workspaces[second].tabs = {savedPage("https://kept.example/")};
    SavedTab history;
    history.page = BrowserPage::history;
    SavedTab blank;
    window->tabStrip.workspaces[second].tabs.push_back(history);
    window->tabStrip.workspaces[second].tabs.push_back(blank);
    auto listed = window->otherProfileTabs();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[second].size(), 2u);  // a saved blank tab holds nothing

    // Live tabs count unless they are untouched blank tabs.
    window->restoreProfileTabs(second);
    listed = window->otherProfileTabs();
    EXPECT_EQ(listed[second].size(), 2u);
    window->tabStrip.workspaces[second].tabs.resize(1);
    // The address goes from both the saved entry and the live tab, so the one tab left is blank by
    // either record.
    window->tabStrip.workspaces[second].tabs[0].address.reset();
    runtime(second).tab(window->tabStrip.workspaces[second].tabs[0].id)->url = std::nullopt;
    // A profile with nothing to list has no entry at all, rather than an empty one.
    EXPECT_TRUE(window->otherProfileTabs().empty());
}
