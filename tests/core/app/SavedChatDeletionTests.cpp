/*
 * Checks that deleting a saved chat resets the side chats showing it and leaves the others as they
 * were. The fixture restores a session, gives each live tab a saved chat id and one finished turn,
 * and stores both chats in the archive. The tests then call deleteSavedChat, run the queues
 * through settle() and compare archive and tabs.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/ai/tab/TabChat.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/SideChatState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// One window with three live tabs, each with a side chat; 11 and 12 show the same saved chat,
// 13 another one.
struct SavedChatDeletion : ::testing::Test {
    Launch launch;
    // Declared after launch, so it is destroyed first, while the environment it was started from
    // still exists.
    std::unique_ptr<BrowserApplication> app;
    Uuid shared = Uuid::make();
    Uuid other = Uuid::make();

    void SetUp() override {
        launch.writeSession(snapshot(
            2, profile(id(1), "home"), id(1), preferences(),
            window(id(90), id(1),
                   "\"" + id(1) + "\"," +
                       workspace(tab(id(11), "https://a.example/") + "," + tab(id(12), "https://b.example/") +
                                     "," + tab(id(13), "https://c.example/"),
                                 id(11)))));
        app = launch.start();
        app->makeInitialWindows();
        settle();
        for (int n : {11, 12, 13}) {
            SideChatState& chat = TabChat::sideChatOf(live(n));
            chat.savedChatID = n == 13 ? other : shared;
            ChatTurn turn(Uuid::make(), "earlier question");
            turn.text = "earlier answer";
            turn.complete = true;
            // One turn per session: a later count of 1 means untouched, an empty list means a new
            // chat.
            chat.session.restore({turn});
        }
        ChatTurn kept(Uuid::make(), "kept");
        kept.text = "an answer";
        kept.complete = true;
        app->chatArchive().save(shared, uuid(1), {kept});
        app->chatArchive().save(other, uuid(1), {kept});
        settle();
        ASSERT_EQ(app->chatArchive().chats.get().size(), 2u);
    }
    void settle() {
        // Background work can post to the main queue and the other way round, so a single pass
        // could stop halfway through such a chain.
        for (int round = 0; round < 10; ++round) {
            launch.env.background.runAll();
            launch.env.mainQueue.runUntilIdle();
        }
    }
    // Dereferences the runtime and the tab unchecked, so it may be used only once SetUp has made
    // the windows.
    BrowserTab& live(int n) { return *app->runtime(uuid(1))->tab(uuid(n)); }
};

TEST_F(SavedChatDeletion, EveryTabShowingTheDeletedChatStartsANewOne) {
    // The outer optional tells "not answered yet" from an answer; a null exception pointer inside
    // it means success.
    std::optional<std::exception_ptr> answer;
    app->deleteSavedChat(shared, [&](std::exception_ptr failure) { answer = failure; });
    settle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    ASSERT_EQ(app->chatArchive().chats.get().size(), 1u);
    EXPECT_EQ(app->chatArchive().chats.get()[0].id, other);
    for (int n : {11, 12}) {
        EXPECT_NE(TabChat::sideChatOf(live(n)).savedChatID.get(), shared) << n;
        EXPECT_TRUE(TabChat::sideChatOf(live(n)).session.turns.get().empty()) << n;
    }
    EXPECT_EQ(TabChat::sideChatOf(live(13)).savedChatID.get(), other);
    EXPECT_EQ(TabChat::sideChatOf(live(13)).session.turns.get().size(), 1u);
}

TEST_F(SavedChatDeletion, DeletingAChatNoTabShowsLeavesTheSideChatsAlone) {
    // This id was never saved either, so deleting a chat the archive doesn't hold must still
    // answer, without a failure.
    const Uuid unseen = Uuid::make();
    bool answered = false;
    app->deleteSavedChat(unseen, [&](std::exception_ptr failure) {
        answered = true;
        EXPECT_FALSE(failure);
    });
    settle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(app->chatArchive().chats.get().size(), 2u);
    for (int n : {11, 12, 13}) EXPECT_EQ(TabChat::sideChatOf(live(n)).session.turns.get().size(), 1u) << n;
}

}  // namespace
