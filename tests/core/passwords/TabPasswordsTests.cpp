/*
 * Opens tabs on fake pages, then looks at the user scripts a page was given and at the password
 * state that hangs on its tab. The fixture's clock, queue and fake host are shared by the tabs a
 * test opens. Tabs come from openTab(), which drains the queue before it returns, so the page and
 * its scripts are there to be read.
 */
#include <gtest/gtest.h>

#include "core/passwords/tab/TabPasswords.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageUserScripts.h"
#include "support/FakeTabHost.h"
#include "support/FakeWebPage.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

using namespace mirl;

namespace {

class TabPasswordsTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the clock, factory and stores must stay
    // above the members that are given them.
    TabPasswordsTest() : queue(clock), host(factory, stores, clock) {}

    std::shared_ptr<BrowserTab> openTab(const Profile& profile) {
        // The host has to know the profile before the tab is made, because make() gets just its
        // id.
        host.profiles[profile.id] = profile;
        host.selectedProfile = profile.id;
        auto tab = BrowserTab::make(SavedTab{}, profile.id, host, clock, queue);
        host.members.insert(tab.get());
        tab->load(*Url::parse("https://a.test/"));
        queue.runUntilIdle();
        return tab;
    }
    static const std::vector<UserScript>& scripts(BrowserTab& tab) {
        // The tab needs a web view by now, which openTab() sees to. The reference points into the
        // page, so read it before the tab is disposed.
        return static_cast<test::FakeWebPage&>(*tab.existingWebView()).userScripts;
    }

    test::ManualClock clock;
    test::ManualMainQueue queue;
    test::FakePageFactory factory;
    test::FakeWebsiteDataStores stores;
    test::FakeTabHost host;
};

TEST_F(TabPasswordsTest, APageGetsTheLoginScriptLastOnlyWhereLoginsAreSavedOrSuggested) {
    struct Case {
        const char* name;
        bool privateMode;
        bool savePasswords;
        std::optional<bool> autofillPasswords;
        bool script;
    };
    const Case cases[] = {
        {"saving and suggesting", false, true, std::nullopt, true},
        {"saving only", false, true, false, true},
        {"suggesting only", false, false, true, true},
        {"neither", false, false, false, false},
        {"a private profile", true, true, true, false},
    };
    for (const auto& c : cases) {
        host.prefs.savePasswords = c.savePasswords;
        host.prefs.autofillPasswords = c.autofillPasswords;
        Profile profile;
        profile.privateMode = c.privateMode;
        auto tab = openTab(profile);
        ASSERT_TRUE(TabPasswords::of(*tab)) << c.name;
        const auto& made = scripts(*tab);
        ASSERT_FALSE(made.empty()) << c.name;
        const bool last = made.back().world == ScriptWorld::credentials;
        EXPECT_EQ(last, c.script) << c.name;
        // One script beyond pageUserScripts() is expected even without the login script: "neither"
        // expects that size plus 1, "saving only" plus 2.
        EXPECT_EQ(made.size(), pageUserScripts().size() + 1 + (c.script ? 1 : 0)) << c.name;
        if (c.script) {
            EXPECT_TRUE(made.back().mainFrameOnly) << c.name;
            EXPECT_EQ(made.back().injectionTime, ScriptInjectionTime::documentEnd) << c.name;
        }
        tab->dispose();
    }
}

TEST_F(TabPasswordsTest, ATabKeepsOneAndItsPickerEndsWithTheTab) {
    auto tab = openTab(Profile{});
    TabPasswords* passwords = TabPasswords::of(*tab);
    ASSERT_TRUE(passwords);
    // Attaching again returns the object already there, so what it holds isn't lost.
    EXPECT_EQ(&TabPasswords::attach(*tab, host), passwords);
    passwords->suggestions.selection = 2;
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), 2);

    passwords->systemPicker = std::make_unique<SystemPasswordPicker>();
    tab->dispose();
    // Disposing ends the picker but not the object around it, which is still read here while the
    // test holds the tab.
    EXPECT_FALSE(passwords->systemPicker);
}

}  // namespace
