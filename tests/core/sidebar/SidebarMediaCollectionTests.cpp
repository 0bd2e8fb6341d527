#include <gtest/gtest.h>

#include "core/sidebar/SidebarMediaCollection.h"
#include "support/WindowFixture.h"

namespace mirl {
namespace {

class SidebarMediaCollectionTest : public test::WindowTest {
protected:
    SidebarMediaCollectionTest() {
        tabs = showPages(2);
        env.mainQueue.runUntilIdle();
        connections.push_back(window->sidebarMedia.tabIDs.changed().connect([this] { ++changes; }));
    }
    static MediaSource source(const std::string& id, double position = 0) {
        MediaSource media;
        media.id = id;
        media.title = "tone";
        media.position = position;
        return media;
    }
    void play(BrowserTab& tab, std::vector<MediaSource> media) { tab.mediaSources.media = std::move(media); }
    const std::set<Uuid>& ids() { return window->sidebarMedia.tabIDs.get(); }

    std::vector<std::shared_ptr<BrowserTab>> tabs;
    int changes = 0;
};

TEST_F(SidebarMediaCollectionTest, TabsGainingMediaInOneTurnMakeOneChangeOnTheNextTurn) {
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(changes, 0) << "tabs without media change nothing";
    play(*tabs[0], {source("a")});
    play(*tabs[1], {source("b")});
    EXPECT_TRUE(ids().empty()) << "not at once";
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(ids(), (std::set<Uuid>{tabs[0]->id, tabs[1]->id}));
    EXPECT_EQ(changes, 1);

    // Positions, titles and a second source are no turn between empty and filled.
    play(*tabs[0], {source("a", 4), source("c")});
    EXPECT_FALSE(window->sidebarMedia.refreshPending());
    // Empty and back within one turn leaves the set as it is.
    play(*tabs[1], {});
    play(*tabs[1], {source("b")});
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ids().size(), 2u);
}

TEST_F(SidebarMediaCollectionTest, PausedAndDismissedMediaStayAndDisposedTabsGo) {
    auto paused = source("a");
    paused.paused = true;
    play(*tabs[0], {paused});
    tabs[0]->mediaSources.dismissedMedia = {"a"};
    play(*tabs[1], {source("b")});
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(ids().size(), 2u);

    tabs[1]->dispose();
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(ids(), std::set<Uuid>{tabs[0]->id});
    // Unwatching what is not watched schedules nothing.
    window->sidebarMedia.unwatch(Uuid::make());
    EXPECT_FALSE(window->sidebarMedia.refreshPending());
    // Watching twice keeps one subscription: one transition, one refresh.
    window->sidebarMedia.watch(*tabs[0]);
    env.mainQueue.runUntilIdle();
    const int before = changes;
    play(*tabs[0], {});
    env.mainQueue.runUntilIdle();
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(changes, before + 1);
}

TEST_F(SidebarMediaCollectionTest, PlayersFollowTheWindowsTabOrderAndLeaveClosingTabsOut) {
    tabs.push_back(window->openTab(Url::parse("https://example.com/3")));
    ASSERT_TRUE(tabs[2]);
    play(*tabs[2], {source("c")});
    play(*tabs[0], {source("a")});
    env.mainQueue.runUntilIdle();
    // The window's order: the new tab opened above the others.
    ASSERT_EQ(window->tabs().front(), tabs[2]);
    auto shown = sidebarMediaPlayerTabs(window->tabs(), ids());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], tabs[2]);
    EXPECT_EQ(shown[1], tabs[0]);
    // Moving a tab moves its players.
    window->moveTab(tabs[2]->id, tabs[0]->id, true);
    shown = sidebarMediaPlayerTabs(window->tabs(), ids());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], tabs[0]);
    EXPECT_EQ(shown[1], tabs[2]);
    // An id with no live tab of this window shows nothing; a closing tab neither.
    auto withStranger = ids();
    withStranger.insert(Uuid::make());
    EXPECT_EQ(sidebarMediaPlayerTabs(window->tabs(), withStranger).size(), 2u);
    tabs[0]->isDisposed = true;
    EXPECT_EQ(sidebarMediaPlayerTabs(window->tabs(), ids()), std::vector{tabs[2]});
    EXPECT_TRUE(sidebarMediaPlayerTabs(window->tabs(), {}).empty());
}

TEST(SidebarMediaCollectionLifetimeTest, ARefreshQueuedForAGoneCollectionDoesNothing) {
    test::ManualClock clock;
    test::ManualMainQueue queue(clock);
    auto collection = std::make_unique<SidebarMediaCollection>(queue);
    collection->scheduleRefresh(Uuid::make());
    collection.reset();
    EXPECT_NO_THROW(queue.runUntilIdle());
}

}  // namespace
}  // namespace mirl
