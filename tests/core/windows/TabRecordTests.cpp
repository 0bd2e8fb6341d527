#include <gtest/gtest.h>

#include "core/model/VisitRecording.h"
#include "support/WindowFixture.h"

using namespace mirl;
using namespace std::chrono_literals;
using test::savedPage;
using Kind = WebExtensionController::Event::Kind;

using TabRecords = test::WindowTest;

namespace {

std::vector<unsigned> propertyChanges(const std::vector<WebExtensionController::Event>& events,
                                      const BrowserTab& tab) {
    std::vector<unsigned> out;
    for (const auto& event : events)
        if (event.kind == Kind::changeTabProperties && event.tab == &tab) out.push_back(event.properties);
    return out;
}

}  // namespace

TEST_F(TabRecords, AnUnchangedRecordIsNotSavedButTheExtensionsHear) {
    auto tabs = showPages(2);
    env.mainQueue.advance(1s);
    auto& events = extensionEvents(first);
    window->updateSavedTab(*tabs[1]);
    EXPECT_FALSE(app.savePending());
    EXPECT_EQ(propertyChanges(events, *tabs[1]), std::vector<unsigned>{386});

    tabs[1]->customTitle = std::string("renamed");
    window->updateSavedTab(*tabs[1]);
    EXPECT_TRUE(app.savePending());
    EXPECT_EQ(window->tabStrip.workspaces[first].tabs[1].customTitle, "renamed");
}

TEST_F(TabRecords, VisitsOfWebPagesOnlyEnterTheHistory) {
    Profile secret;
    secret.privateMode = true;
    app.profiles.modify([&](auto& all) { all.push_back(secret); });
    struct Case {
        const char* address;
        bool privateProfile;
        bool recorded;
    };
    // Refused visits first: they change nothing, so nothing is saved until one is added.
    const Case cases[] = {
        {"https://user@example.com/", false, false},
        {"https://user:secret@example.com/", false, false},
        {"https://:secret@example.com/", false, false},
        {"ftp://example.com/", false, false},
        {"mirl://history", false, false},
        {"https://example.com/private", true, false},
        {"https://example.com/a", false, true},
        {"HTTP://example.com/b", false, true},
    };
    env.mainQueue.advance(1s);
    for (const auto& c : cases) {
        Uuid profileID = c.privateProfile ? secret.id : first;
        auto made = BrowserTab::make(savedPage(c.address), profileID, *window->makeTab({}, first)->store(),
                                     env.clock, env.mainQueue);
        BrowserTab& tab = *made;
        tab.title = "title";
        auto before = app.profile(profileID)->history.size();
        auto visitID = window->recordVisit(tab);
        const auto& history = app.profile(profileID)->history;
        EXPECT_EQ(history.size() - before, c.recorded ? 1u : 0u) << c.address;
        EXPECT_EQ(app.savePending(), c.recorded) << c.address;
        if (!c.recorded) {
            EXPECT_FALSE(visitID) << c.address;
            continue;
        }
        EXPECT_EQ(visitID, history.front().id);
        EXPECT_EQ(history.front().address, c.address);
        EXPECT_EQ(history.front().title, "title");
        EXPECT_EQ(history.front().count, 1);
        EXPECT_EQ(history.front().sessionID, app.browsingSessionID());
        EXPECT_EQ(history.front().date, env.clock.now());
    }
}

TEST_F(TabRecords, AVisitTakesTheTitleItsPageGaveLater) {
    auto tab = showTabs({savedPage("https://example.com/a")})[0];
    tab->title = "example.com/a";
    auto visitID = window->recordVisit(*tab);
    ASSERT_TRUE(visitID);
    tab->title = "A page";
    window->recordVisit(*tab);  // another visit came first meanwhile
    tab->title = "The real title";
    window->retitleVisit(*tab, *visitID);
    const auto& history = app.profile(first)->history;
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].title, "A page");
    EXPECT_EQ(history[1].title, "The real title");
    // A visit the history no longer holds is left alone.
    env.mainQueue.advance(1s);
    window->retitleVisit(*tab, Uuid::make());
    EXPECT_FALSE(app.savePending());
}

TEST_F(TabRecords, TheHistoryKeepsTheNewestFiftyThousandVisits) {
    std::vector<Visit> history(historyLimit);
    for (std::size_t i = 0; i < history.size(); ++i)
        history[i].address = "https://example.com/" + std::to_string(i);
    app.updateProfile(first, [&](Profile& p) { p.history = history; });
    auto tab = showTabs({savedPage("https://newest.example/")})[0];
    window->recordVisit(*tab);
    const auto& kept = app.profile(first)->history;
    ASSERT_EQ(kept.size(), historyLimit);
    EXPECT_EQ(kept.front().address, "https://newest.example/");
    EXPECT_EQ(kept.back().address, "https://example.com/49998");
}

TEST_F(TabRecords, PinningGivesTheTabAPinAtItsCurrentAddress) {
    auto tabs = showPages(2);
    auto& events = extensionEvents(first);
    window->togglePinned(*tabs[1]);
    EXPECT_TRUE(tabs[1]->pinned.get());
    EXPECT_EQ(tabs[1]->pinnedAddress, "https://example.com/1");
    auto pins = window->profileRecord(first).pinShortcuts.value_or(std::vector<SavedTab>{});
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].id, tabs[1]->pinnedShortcutID);
    EXPECT_EQ(pins[0].address, "https://example.com/1");
    EXPECT_FALSE(pins[0].pinnedShortcutID);
    EXPECT_TRUE(window->tabStrip.workspaces[first].tabs[1].pinned);
    EXPECT_EQ(propertyChanges(events, *tabs[1]).back(), WebExtensionController::pinnedProperty);

    // A second window showing the pin loses it too when it is unpinned.
    auto other = app.openWindow(first, std::nullopt, false);
    other->restoreProfileTabs(first);
    auto copy = other->workspaceTab(*tabs[1]);
    ASSERT_NE(copy, tabs[1]);
    EXPECT_TRUE(copy->pinned.get());
    window->togglePinned(*tabs[1]);
    EXPECT_FALSE(tabs[1]->pinned.get() || copy->pinned.get());
    EXPECT_FALSE(copy->pinnedShortcutID);
    EXPECT_TRUE(window->profileRecord(first).pinShortcuts->empty());
    EXPECT_FALSE(other->tabStrip.workspaces[first].tabs.back().pinned);
}

TEST_F(TabRecords, TheSixteenthGridPinGoesToTheRow) {
    std::vector<SavedTab> grid(15);
    for (auto& pin : grid) pin.pinned = true;
    app.updateProfile(first, [&](Profile& p) { p.pinShortcuts = grid; });
    auto tabs = showPages(1);
    window->togglePinned(*tabs[0]);
    EXPECT_EQ(tabs[0]->pinPresentation.get(), "row");

    app.updateProfile(first, [&](Profile& p) {
        p.pinShortcuts->erase(p.pinShortcuts->begin(), p.pinShortcuts->begin() + 2);
    });
    auto next = window->openTab(Url::parse("https://next.example/"), first, false, nullptr, true);
    window->togglePinned(*next);
    EXPECT_FALSE(next->pinPresentation.get());
}

TEST_F(TabRecords, PinningAPinnedGroupMemberTakesItOutOfTheGroupFirst) {
    auto tabs = showPages(1);
    TabGroup group;
    SavedTab member = tabs[0]->savedTab();
    member.id = Uuid::make();
    group.savedTabs = std::vector<SavedTab>{member};
    app.updateProfile(first, [&](Profile& p) { p.pinnedGroups = std::vector<TabGroup>{group}; });
    tabs[0]->groupID = group.id;
    tabs[0]->groupMemberID = member.id;
    window->togglePinned(*tabs[0]);
    EXPECT_FALSE(tabs[0]->groupID || tabs[0]->groupMemberID);
    EXPECT_TRUE(app.profile(first)->pinnedGroups->front().savedTabs->empty());
    EXPECT_TRUE(tabs[0]->pinned.get());
}

TEST_F(TabRecords, PinnedAndUnpinnedTabsNeverSwapPlaces) {
    auto tabs = showPages(3);
    window->togglePinned(*tabs[0]);
    auto& events = extensionEvents(first);
    auto order = workspaceIDs(first);
    window->moveTab(tabs[0]->id, tabs[2]->id, true);
    window->moveTab(tabs[2]->id, tabs[0]->id, false);
    window->moveTab(tabs[1]->id, tabs[1]->id, true);
    EXPECT_EQ(workspaceIDs(first), order);
    EXPECT_TRUE(events.empty());
}

TEST_F(TabRecords, DroppingBeforeATopLevelTabRewritesListAndSidebarOrder) {
    auto tabs = showPages(3);
    auto& events = extensionEvents(first);
    window->tabStrip.workspaces[first].sidebarOrder =
        std::vector<Uuid>{tabs[0]->id, tabs[1]->id, tabs[2]->id};
    window->moveTab(tabs[2]->id, tabs[0]->id, false);
    std::vector<Uuid> expected{tabs[2]->id, tabs[0]->id, tabs[1]->id};
    EXPECT_EQ(workspaceIDs(first), expected);
    EXPECT_EQ(*window->tabStrip.workspaces[first].sidebarOrder, expected);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::moveTab);
    EXPECT_EQ(events[0].fromIndex, 2u);
}

TEST_F(TabRecords, DroppingAfterAGroupedTabJoinsItsGroup) {
    auto tabs = showPages(3);
    TabGroup group;
    window->tabStrip.workspaces[first].groups = std::vector<TabGroup>{group};
    tabs[0]->groupID = group.id;
    window->updateSavedTab(*tabs[0]);
    std::vector<Uuid> order{group.id, tabs[1]->id, tabs[2]->id};
    window->tabStrip.workspaces[first].sidebarOrder = order;

    window->moveTab(tabs[2]->id, tabs[0]->id, true);
    EXPECT_EQ(tabs[2]->groupID, group.id);
    EXPECT_EQ(workspaceIDs(first), (std::vector<Uuid>{tabs[0]->id, tabs[2]->id, tabs[1]->id}));
    EXPECT_EQ(window->tabStrip.workspaces[first].tabs[1].groupID, group.id);
    EXPECT_EQ(*window->tabStrip.workspaces[first].sidebarOrder, order);
}

TEST(SidebarTopLevelOrder, OrderedEntriesThenTheRestInTheirOwnOrder) {
    std::vector<SavedTab> tabs(4);
    TabGroup local, pinned;
    pinned.savedTabs = std::vector<SavedTab>{};
    tabs[1].groupID = local.id;  // listed under its group
    tabs[2].pinned = true;       // pins are never placed by the order
    auto stray = Uuid::make();
    std::vector<Uuid> order{tabs[3].id, stray, local.id, pinned.id};
    EXPECT_EQ(sidebarTopLevelOrder(tabs, {pinned, local}, order),
              (std::vector<Uuid>{tabs[3].id, local.id, tabs[0].id}));
    EXPECT_EQ(sidebarTopLevelOrder(tabs, {pinned, local}, std::nullopt),
              (std::vector<Uuid>{local.id, tabs[0].id, tabs[3].id}));
    // A tab whose group is gone is an ungrouped tab; a split's right-hand tab is no entry.
    EXPECT_EQ(sidebarTopLevelOrder(tabs, {}, std::nullopt, tabs[3].id),
              (std::vector<Uuid>{tabs[0].id, tabs[1].id}));
}

TEST_F(TabRecords, TheNextAndPreviousTabWrapAround) {
    auto tabs = showPages(5);
    window->selectTab(*tabs[4]);
    window->selectAdjacentTab(1);
    EXPECT_EQ(window->selectedTab(), tabs[0]);
    window->selectAdjacentTab(-1);
    EXPECT_EQ(window->selectedTab(), tabs[4]);
    window->selectAdjacentTab(-1);
    EXPECT_EQ(window->selectedTab(), tabs[3]);
}
