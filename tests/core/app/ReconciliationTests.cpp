/*
 * Checks that an open window catches up after sync has changed a profile. The tests edit the
 * stored profile, call reconcileWindowsWithProfiles and then look at the live tabs, the window's
 * saved records and its previews, which all have to follow. The parts are linked by id: a pinned
 * tab names its shortcut, a grouped tab names its group and member, and previews are kept under
 * the shortcut or member id. Previews of removed entries go at once, while those of changed
 * entries wait for the main queue.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/windows/BrowserWindowState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// One window showing a pin (shortcut 31), a member (41) of a pinned group (40) and a plain tab,
// live after start-up, as they were before sync brought other profiles.
struct Reconciliation : ::testing::Test {
    Launch launch;
    std::unique_ptr<BrowserApplication> app;
    std::shared_ptr<BrowserWindowState> shown;

    // Tab 11 points to shortcut 31, and tab 12 to group 40 and its member 41; tab 13 has no such
    // link and is the plain one. The session has to be written before the start that reads it, and
    // the queue is drained so that start-up work does not run in the middle of a test.
    void SetUp() override {
        std::string pin =
            tab(id(11), "https://mail.example/inbox", true,
                R"(,"pinnedShortcutID":")" + id(31) + R"(","pinnedAddress":"https://mail.example/")");
        std::string member = tab(id(12), "https://docs.example/page", false,
                                 R"(,"groupID":")" + id(40) + R"(","groupMemberID":")" + id(41) +
                                     R"(","pinnedAddress":"https://docs.example/")");
        std::string plain = tab(id(13), "https://news.example/");
        std::string shortcut = tab(id(31), "https://mail.example/", true,
                                   R"(,"pinnedTitle":"mail","pinnedAddress":"https://mail.example/")");
        std::string group = R"({"id":")" + id(40) +
                            R"(","name":"work","icon":"x","color":0,"collapsed":false,)" +
                            R"("savedTabs":[)" +
                            tab(id(41), "https://docs.example/", false, R"(,"customTitle":"docs")") + "]}";
        launch.writeSession(
            snapshot(2,
                     profile(id(1), "home", "",
                             R"(,"pinShortcuts":[)" + shortcut + R"(],"pinnedGroups":[)" + group + "]"),
                     id(1), preferences(),
                     window(id(90), id(1),
                            "\"" + id(1) + "\"," + workspace(pin + "," + member + "," + plain, id(13)))));
        app = launch.start();
        shown = app->makeInitialWindows().front();
        launch.env.mainQueue.runUntilIdle();
        ASSERT_EQ(app->runtime(uuid(1))->tabs().size(), 3u);
    }
    // The window is let go first, while the application it came from still exists.
    void TearDown() override {
        shown.reset();
        app.reset();
    }

    // The number must be that of an open tab, as the result of the lookup is used without a check.
    BrowserTab& live(int n) { return *app->runtime(uuid(1))->tab(uuid(n)); }
    // Reads the window's saved copy, which is separate from the live tab and so is checked on its
    // own. The reference points into the workspace's list, so use it at once and do not keep it
    // across a reconciliation.
    const SavedTab& record(int n) {
        for (const auto& saved : shown->tabStrip.workspaces.at(uuid(1)).tabs)
            if (saved.id == uuid(n)) return saved;
        throw std::runtime_error("no record");
    }
    // What sync does before it asks for the reconciliation: replaces the profile.
    void syncProfile(const std::function<void(Profile&)>& change) {
        app->profiles.modify([&](auto& all) { change(all[0]); });
    }
};

}  // namespace

TEST_F(Reconciliation, AChangedPinShowsItsNewLookAndAddress) {
    syncProfile([](Profile& p) {
        auto& shortcut = (*p.pinShortcuts)[0];
        shortcut.pinnedTitle = "post";
        shortcut.pinnedIcon = "✉";
        shortcut.pinPresentation = "row";
        shortcut.pinnedAddress.reset();
        shortcut.address = "https://post.example/";
    });
    app->reconcileWindowsWithProfiles();
    auto& pin = live(11);
    EXPECT_TRUE(pin.pinned.get());
    EXPECT_EQ(pin.pinnedTitle.get(), "post");
    EXPECT_EQ(pin.pinnedIcon.get(), "✉");
    EXPECT_EQ(pin.pinPresentation.get(), "row");
    EXPECT_EQ(pin.pinnedAddress, "https://post.example/");
    EXPECT_EQ(record(11).pinnedTitle, "post");
    EXPECT_EQ(record(11).pinnedAddress, "https://post.example/");
}

TEST_F(Reconciliation, APinDeletedElsewhereIsNoLongerPinned) {
    // Put in by hand under the shortcut's id, to show that deleting the pin also empties the map
    // and disposes the preview. Holding it here keeps the object available for the last check.
    auto preview = shown->makeTab(SavedTab{}, uuid(1));
    shown->pinPreviews[uuid(31)] = preview;
    syncProfile([](Profile& p) { p.pinShortcuts->clear(); });
    app->reconcileWindowsWithProfiles();
    // The tab itself stays open and is still found; it loses its link to the shortcut and what the
    // pin gave it.
    auto& pin = live(11);
    EXPECT_FALSE(pin.pinned.get());
    EXPECT_FALSE(pin.pinnedShortcutID);
    EXPECT_FALSE(pin.pinnedAddress);
    EXPECT_FALSE(pin.pinnedTitle.get());
    EXPECT_FALSE(record(11).pinned);
    EXPECT_FALSE(record(11).pinnedShortcutID);
    EXPECT_TRUE(shown->pinPreviews.empty());
    EXPECT_TRUE(preview->isDisposed.get());
}

TEST_F(Reconciliation, AMemberRemovedElsewhereLeavesItsGroupAndItsPinnedAddress) {
    auto preview = shown->makeTab(SavedTab{}, uuid(1));
    shown->groupPreviews[uuid(41)] = preview;
    // The group stays and only its entry goes, yet the tab must lose groupID as well as
    // groupMemberID, so it does not remain in a group that no longer lists it.
    syncProfile([](Profile& p) { (*p.pinnedGroups)[0].savedTabs->clear(); });
    app->reconcileWindowsWithProfiles();
    auto& member = live(12);
    EXPECT_FALSE(member.groupID);
    EXPECT_FALSE(member.groupMemberID);
    EXPECT_FALSE(member.pinnedAddress);
    EXPECT_FALSE(record(12).groupMemberID);
    EXPECT_TRUE(shown->groupPreviews.empty());
    EXPECT_TRUE(preview->isDisposed.get());
}

TEST_F(Reconciliation, AMemberChangedElsewhereTakesItsTitleIconAndAddress) {
    syncProfile([](Profile& p) {
        auto& member = (*(*p.pinnedGroups)[0].savedTabs)[0];
        member.customTitle = "notes";
        member.customIcon = "📓";
        member.pinnedAddress = "https://notes.example/";
    });
    // A cache is planted so that finding none afterwards proves the reconciliation dropped it; a
    // kept one could still hold the old title.
    shown->sidebarEntryCache = SidebarEntryCache{};
    int announced = 0;
    shown->objectWillChange.connect([&] { ++announced; });
    launch.env.mainQueue.advance(std::chrono::seconds(1));  // the saves of the start-up are done
    app->reconcileWindowsWithProfiles();
    auto& member = live(12);
    EXPECT_EQ(member.customTitle.get(), "notes");
    EXPECT_EQ(member.customIcon.get(), "📓");
    EXPECT_EQ(member.pinnedAddress, "https://notes.example/");
    EXPECT_EQ(record(12).customTitle, "notes");
    EXPECT_FALSE(shown->sidebarEntryCache);
    // Several fields change at once, so the test asks for at least one announcement and not for an
    // exact number.
    EXPECT_GE(announced, 1);
    EXPECT_FALSE(app->savePending());  // sync writes the session itself
}

TEST_F(Reconciliation, PreviewsFollowTheirChangedEntriesOnTheNextTurn) {
    auto pinPreview = shown->makeTab(SavedTab{}, uuid(1));
    auto memberPreview = shown->makeTab(SavedTab{}, uuid(1));
    shown->pinPreviews[uuid(31)] = pinPreview;
    shown->groupPreviews[uuid(41)] = memberPreview;
    syncProfile([](Profile& p) {
        auto& shortcut = (*p.pinShortcuts)[0];
        shortcut.pinnedTitle = "post";
        shortcut.address = "https://post.example/";
        auto& member = (*(*p.pinnedGroups)[0].savedTabs)[0];
        member.customTitle = "notes";
        member.address = "https://notes.example/";
    });
    app->reconcileWindowsWithProfiles();
    app->reconcileWindowsWithProfiles();
    EXPECT_TRUE(shown->previewRefreshPending);
    // The old look is still there after both calls: the request only marks the window, and the
    // previews change when the queue runs.
    EXPECT_FALSE(pinPreview->pinnedTitle.get());

    int urlChanges = 0;
    auto counting = pinPreview->url.changed().connect([&] { ++urlChanges; });
    launch.env.mainQueue.runUntilIdle();
    EXPECT_FALSE(shown->previewRefreshPending);
    EXPECT_EQ(pinPreview->pinnedTitle.get(), "post");
    EXPECT_EQ(pinPreview->url.get()->absoluteString(), "https://post.example/");
    // Here the shortcut keeps its pinned address, unlike in the test that resets it, so the
    // preview moves to post.example while its pinned address remains mail.example.
    EXPECT_EQ(pinPreview->pinnedAddress, "https://mail.example/");
    EXPECT_EQ(urlChanges, 1);  // one refresh for the two requests
    EXPECT_EQ(memberPreview->customTitle.get(), "notes");
    EXPECT_EQ(memberPreview->url.get()->absoluteString(), "https://notes.example/");
    counting.disconnect();
}
