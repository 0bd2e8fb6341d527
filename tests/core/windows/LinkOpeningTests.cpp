/*
 * Drives a window's openLink with web and other addresses, each kind of disposition and different
 * openers, then checks where the tab lands and which trail or group it takes. SetUp shows one page
 * and finishes loading it, so the opener has an address from which a group can take its name.
 * Window, app state and profiles come from the shared window fixture, so a test that points the
 * app at something else puts it back before it ends. The last test goes through the page's
 * navigation delegate instead, where a link for another application leads to an alert and a
 * recorded launch.
 */
#include <gtest/gtest.h>

#include "core/search/ExternalAppLinks.h"
#include "support/RecordingApplications.h"
#include "support/WindowFixture.h"

using namespace mirl;
using test::savedPage;

class LinkOpening : public test::WindowTest {
protected:
    void SetUp() override {
        opener = showPages(1)[0];
        finishLoading(*opener, "opener");
    }
    // The parse result is dereferenced unchecked, so pass only addresses that Url::parse accepts.
    // The link opens in the first profile, from `opener` unless `from` names another tab. The
    // result is null when the window refuses the link.
    std::shared_ptr<BrowserTab> open(const char* address,
                                     LinkDisposition disposition = LinkDisposition::backgroundTab,
                                     BrowserTab* from = nullptr) {
        return window->openLink(*Url::parse(address), disposition, first, from ? from : opener.get());
    }
    // Searches by id, not by name, and returns a copy, so a group taken earlier doesn't show a
    // later rename. An empty id finds no group.
    std::optional<TabGroup> groupNamed(const std::optional<Uuid>& id) {
        for (const auto& group : window->currentGroups())
            if (group.id == id) return group;
        return std::nullopt;
    }
    std::shared_ptr<BrowserTab> opener;
};

TEST_F(LinkOpening, OnlyWebLinksOfTheWindowsProfilesOpen) {
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/", true},   {"HTTP://example.org/", true}, {"ftp://example.org/", false},
        {"mailto:me@example.org", false}, {"/relative/path", false},     {"file:///etc/hosts", false},
    };
    for (const auto& c : cases) EXPECT_EQ(open(c.address) != nullptr, c.opens) << c.address;
    // A freshly made Uuid is no profile of this window, so even an address that opened above is
    // refused.
    EXPECT_FALSE(window->openLink(*Url::parse("https://example.org/"), LinkDisposition::foregroundTab,
                                  Uuid::make(), opener.get()));
}

TEST_F(LinkOpening, TheDispositionDecidesWhereTheLinkOpens) {
    auto background = open("https://a.example/");
    EXPECT_EQ(window->selectedTab(), opener);
    EXPECT_TRUE(window->contains(*background));
    // Exactly one load: staying in the background neither postpones it nor starts it twice.
    EXPECT_EQ(pageOf(*background).loads, std::vector<std::string>{"https://a.example/"});

    auto foreground = open("https://b.example/", LinkDisposition::foregroundTab);
    EXPECT_EQ(window->selectedTab(), foreground);

    // Counted beforehand, so the check doesn't depend on how many windows the fixture starts with.
    auto windows = app.windows->size();
    auto inWindow = open("https://c.example/", LinkDisposition::newWindow);
    // Has to stop the test on failure: without a new window, back() would be an older one and the
    // checks below would look at the wrong window.
    ASSERT_EQ(app.windows->size(), windows + 1);
    auto* made = app.windows->back().get();
    EXPECT_EQ(made->selectedTab(), inWindow);
    EXPECT_EQ(inWindow->url.get()->absoluteString(), "https://c.example/");
    EXPECT_TRUE(inWindow->openerTrail);  // it can go back into its opener

    // Without a window coordinator a new window falls back to a selected tab here.
    app.coordinator = nullptr;
    auto fallback = open("https://d.example/", LinkDisposition::newWindow);
    EXPECT_EQ(window->selectedTab(), fallback);
    app.coordinator = &coordinator;
}

TEST_F(LinkOpening, WithoutLinkTabGroupsTabsOnlyTakeTheOpenersTrail) {
    // The linkTabGroups preference is left untouched here. Trail and group are separate things:
    // the tab gets a way back to its opener while both tabs stay ungrouped.
    auto tab = open("https://a.example/");
    EXPECT_TRUE(tab->openerTrail);
    EXPECT_FALSE(tab->groupID);
    EXPECT_FALSE(opener->groupID);
    EXPECT_TRUE(window->currentGroups().empty());
}

TEST_F(LinkOpening, LinkTabGroupsGatherATrailIntoOneGroup) {
    setPreferences([](BrowserPreferences& p) { p.linkTabGroups = true; });
    // The first link makes the group and puts both ends into it, the opener included, which had
    // none until now.
    auto firstLink = open("https://a.example/");
    ASSERT_TRUE(opener->groupID);
    EXPECT_EQ(firstLink->groupID, opener->groupID);
    auto group = groupNamed(opener->groupID);
    ASSERT_TRUE(group);
    // Named after the opener's host, not after a.example, where the link leads.
    EXPECT_EQ(group->name, "example.com");
    EXPECT_EQ(window->tabStrip.workspaces[first].tabs.front().groupID, group->id);

    finishLoading(*firstLink, "a");
    // A link opened from a link joins the group its opener is already in, so the window still has
    // one group.
    auto fromChild = open("https://b.example/", LinkDisposition::backgroundTab, firstLink.get());
    EXPECT_EQ(fromChild->groupID, group->id);
    EXPECT_EQ(window->currentGroups().size(), 1u);

    // A name the user gave stays.
    window->updateGroup(group->id, std::nullopt, [](TabGroup& g) { g.name = "research"; });
    // Joins one more tab after the rename. If joining worked the name out again, "research" would
    // turn back into "example.com".
    open("https://c.example/");
    EXPECT_EQ(groupNamed(group->id)->name, "research");
}

TEST_F(LinkOpening, AnOpenerWithoutAddressNamesTheTrail) {
    setPreferences([](BrowserPreferences& p) { p.linkTabGroups = true; });
    // A tab without an address has no host to lend the group, so the trail gets a fixed name.
    auto blank = window->openTab(std::nullopt, first, false, nullptr, true);
    auto tab = open("https://a.example/", LinkDisposition::backgroundTab, blank.get());
    ASSERT_TRUE(tab->groupID);
    EXPECT_EQ(groupNamed(tab->groupID)->name, "browsing trail");
}

TEST_F(LinkOpening, ALinkInANewWindowJoinsNoGroup) {
    setPreferences([](BrowserPreferences& p) { p.linkTabGroups = true; });
    // The new window's tab keeps its trail, but neither end is grouped, so the opener isn't left
    // behind in a group of one.
    auto tab = open("https://a.example/", LinkDisposition::newWindow);
    EXPECT_TRUE(tab->openerTrail);
    EXPECT_FALSE(tab->groupID);
    EXPECT_FALSE(opener->groupID);
}

TEST_F(LinkOpening, NothingLinksToItselfADisposedTabOrAnotherProfile) {
    setPreferences([](BrowserPreferences& p) { p.linkTabGroups = true; });
    // Opened with openTab and not as a link, so the tab starts without a trail and the checks at
    // the end see just what the attachToOpener calls did.
    auto tab = window->openTab(Url::parse("https://a.example/"), first, false, nullptr, false);
    window->attachToOpener(*tab, *tab);
    // All three calls attach the same tab, so one set of checks covers them: a trail left by any
    // of them would show. This opener belongs to the second profile, the next one shares the
    // profile but is disposed before the call.
    auto stranger = window->openTab(Url::parse("https://b.example/"), second, false, nullptr, false);
    window->attachToOpener(*tab, *stranger);
    auto gone = window->openTab(Url::parse("https://c.example/"), first, false, nullptr, false);
    gone->dispose();
    window->attachToOpener(*tab, *gone);
    EXPECT_FALSE(tab->openerTrail);
    EXPECT_FALSE(tab->groupID);
    EXPECT_TRUE(window->currentGroups().empty());
}

TEST_F(LinkOpening, AFrameOfAnotherSiteOpensAnAppOnlyForTheUserAndAsItself) {
    test::RecordingApplications applications;
    std::vector<std::string> asked;
    // The app now points at locals of this test, and the alert handler captures one by reference.
    // Both hooks are cleared at the end, before those locals are destroyed.
    app.externalApplications = &applications;
    app.presentExternalAppLinkAlert = [&](BrowserWindowState&, const ExternalAppLinkAlert& alert,
                                          std::function<bool()>, std::function<void(bool, bool)> answer) {
        asked.push_back(alert.message);
        // Answers within the call, in place of the user, so the launch can follow without a
        // further step.
        answer(true, false);
    };
    // The alert takes its name from the frame's origin: a click in here asks as ads.example.net,
    // not as the page around it.
    const FrameInfo otherSite{7, false, "https://ads.example.net"};
    const FrameInfo top{1, true, "https://example.com"};
    struct Case {
        const char* what;
        NavigationType type;
        bool userInitiated;
        // None when the request doesn't say where it came from. For the user's click the alert
        // then names the page's own site.
        std::optional<FrameInfo> frame;
        // The alert's text; none when nothing may open.
        std::optional<std::string> asks;
    };
    // The page is https://example.com/0. Only the first request without the user's gesture may
    // pass: any request that passes stops later automatic ones of the same navigation and scheme.
    const Case cases[] = {
        {"a script of the top frame", NavigationType::other, false, top, "example.com wants to open Recorder"},
        {"a script's click, the frame unnamed", NavigationType::linkActivated, false, std::nullopt, std::nullopt},
        {"a script's click in a frame of another site", NavigationType::linkActivated, false, otherSite,
         std::nullopt},
        {"a script's form post in a frame of another site", NavigationType::formSubmitted, false, otherSite,
         std::nullopt},
        {"the user's click, the frame unnamed", NavigationType::linkActivated, true, std::nullopt,
         "example.com wants to open Recorder"},
        {"the user's click in a frame of another site", NavigationType::linkActivated, true, otherSite,
         "ads.example.net wants to open Recorder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one page and one navigation, so their order counts, but the records
        // start empty each time to keep an earlier launch out of the next check.
        asked.clear();
        applications.opened.clear();
        NavigationAction action;
        action.address = "zoommtg://join?id=1";
        action.type = c.type;
        action.userInitiated = c.userInitiated;
        action.sourceFrame = c.frame;
        // Cancelled in each case, with or without an alert: the address never becomes a navigation
        // of the tab.
        EXPECT_EQ(pageOf(*opener).delegate->decideNavigationPolicy(action), NavigationPolicy::cancel);
        // Pending work runs before the checks, which matters most for the cases that expect
        // nothing, since an alert still queued would go unnoticed.
        env.settle();
        if (c.asks) {
            EXPECT_EQ(asked, std::vector<std::string>{*c.asks});
            EXPECT_EQ(applications.opened, std::vector<std::string>{"zoommtg://join?id=1"});
        } else {
            EXPECT_EQ(asked, std::vector<std::string>{});
            EXPECT_TRUE(applications.opened.empty());
        }
    }
    app.externalApplications = nullptr;
    app.presentExternalAppLinkAlert = nullptr;
}
