/*
 * Checks when the side chat opens beside a page, how wide it may be, and what becomes of its
 * conversation when the tab, the AI setting or the profile changes. An opening is a task that may
 * wait for the owner's password and then for the page's selection, so the tests start it, answer
 * those waits by hand and look at the state in between. Visibility belongs to the tab, while the
 * lock is shared through the app. Saving runs on a background worker, so its results can be read
 * only after the queues have been settled.
 */
#include <gtest/gtest.h>

#include "core/ai/tab/TabChat.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/SideChatAccess.h"
#include "core/ai/SideChatState.h"
#include "core/windows/SideChatColumn.h"
#include "support/WindowFixture.h"

using namespace mirl;

namespace {

class SideChatWindow : public test::WindowTest {
protected:
    // Answers the selection read the opening waits for, when the page was asked.
    void answerSelection(BrowserTab& tab, std::optional<std::string> text = std::nullopt) {
        // A tab without a web view, or one with no question waiting, is left alone, so a test may
        // call this whether or not the page was asked.
        if (!tab.existingWebView()) return;
        auto& answers = pageOf(tab).asyncAnswers;
        if (answers.empty()) return;
        // The callback leaves the list before it runs, so a new question asked from inside it
        // can't be mistaken for this one.
        auto done = std::move(answers.back());
        answers.pop_back();
        ScriptResult result;
        result.value = text ? JsonValue(*text) : JsonValue();
        done(result);
    }
    void requirePassword() {
        // This is a copy; nothing changes for the app until it is handed back through
        // setPreferences.
        auto changed = app.preferences();
        changed.requireSideChatPassword = true;
        app.setPreferences(changed);
    }
    // Lets the saved chats do their work on their worker and answer.
    void settleArchive() {
        // The worker and the main queue can give each other work, so passes repeat until one finds
        // nothing. The sum runs both queues in every pass, where a short-circuiting || would skip
        // one.
        while (env.background.runAll() + env.mainQueue.runUntilIdle() > 0) {
        }
    }
    // A conversation of one finished turn, as a restored chat holds it.
    void giveTurn(SideChatState& chat) {
        ChatTurn turn(Uuid::make(), "what is this?");
        turn.text = "a page";
        turn.complete = true;
        chat.session.restore({turn});
    }
};

}  // namespace

TEST(SideChatColumnRules, TheColumnFitsBesideThePageOrGoes) {
    struct Case {
        double space;
        bool split;
        double chosen;
        double reserved;
    };
    // A reserved width is the column plus 8. The column stays between 320 and 520 and shrinks to
    // leave the page 320, or 500 when split. At 648 the wanted 380 becomes 320, which reserves 328
    // and leaves exactly 320; at 647 that no longer fits and the column goes. Split moves the same
    // edge to 828.
    const std::vector<Case> cases = {
        {647, false, 380, 0},    {648, false, 380, 328}, {1000, false, 380, 388}, {2000, false, 600, 528},
        {2000, false, 100, 328}, {827, true, 380, 0},    {828, true, 380, 328},
    };
    for (const auto& c : cases) {
        SideChatColumnFacts facts;
        facts.shown = true;
        // Adds both insets back, so that space is what remains once the rule takes them off: 648
        // is passed as 660.
        facts.available = c.space + 8 + 4;
        facts.leadingInset = 8;
        facts.inset = 4;
        facts.split = c.split;
        facts.chosenWidth = c.chosen;
        EXPECT_EQ(sideChatReservedWidth(facts), c.reserved) << c.space << " " << c.split << " " << c.chosen;
    }
    // A hidden column reserves nothing, even with plenty of room.
    EXPECT_EQ(sideChatReservedWidth({false, 2000, 0, 0, false, 380}), 0);
    // Dragging left widens the column: 380 - (-100) = 480. Dragging right by 300 would leave 80,
    // which is raised to the minimum of 320.
    EXPECT_EQ(draggedSideChatWidth(380, -100), 480);
    EXPECT_EQ(draggedSideChatWidth(380, 300), 320);
    EXPECT_EQ(clampedSideChatWidth(510 + SideChatColumn::step), 520);
    EXPECT_EQ(clampedSideChatWidth(330 - SideChatColumn::step), 320);
}

TEST_F(SideChatWindow, TogglingOpensTheChatBesideThePageWithItsSelectionAndClosesItAgain) {
    auto tabs = showPages(2);
    finishLoading(*tabs[0]);
    // Kept for comparison, since an opening must give focusID a new value.
    Uuid focus = window->sideChat.focusID.get();
    EXPECT_TRUE(window->sideChat.available());
    EXPECT_EQ(window->sideChat.reservedWidth(1200), 0);
    window->sideChat.toggle();
    answerSelection(*tabs[0], "picked words");
    EXPECT_TRUE(tabs[0]->sideChatVisible.get());
    EXPECT_NE(window->sideChat.focusID.get(), focus);
    EXPECT_FALSE(window->sideChat.openingTask);
    EXPECT_EQ(TabChat::sideChatOf(*tabs[0]).selection.get(), std::string("picked words"));
    EXPECT_GT(window->sideChat.reservedWidth(1200), 0);

    window->sideChat.toggle();
    EXPECT_FALSE(tabs[0]->sideChatVisible.get());
    EXPECT_EQ(window->sideChat.reservedWidth(1200), 0);
}

TEST_F(SideChatWindow, WithAIOffNothingOpens) {
    auto tabs = showPages(1);
    app.setAIFeaturesEnabled(false);
    EXPECT_FALSE(window->sideChat.available());
    EXPECT_FALSE(window->sideChat.canSummarizePage());
    // Called although available() is false, to show that toggle itself refuses to start an
    // opening.
    window->sideChat.toggle();
    EXPECT_FALSE(window->sideChat.openingTask);
    EXPECT_FALSE(tabs[0]->sideChatVisible.get());
}

TEST_F(SideChatWindow, ATogglePressedWhileThePasswordIsAskedCancelsTheOpeningAndLocks) {
    auto tabs = showPages(1);
    requirePassword();
    window->sideChat.toggle();
    // While the password is being asked, the task is the only sign of the opening; the tab's
    // visible flag is still false.
    EXPECT_TRUE(window->sideChat.openingTask);
    EXPECT_TRUE(app.sideChatAccess().authenticating.get());
    window->sideChat.toggle();
    EXPECT_FALSE(window->sideChat.openingTask);
    EXPECT_FALSE(app.sideChatAccess().authenticating.get());
    EXPECT_FALSE(app.sideChatAccess().unlocked.get());
    EXPECT_FALSE(tabs[0]->sideChatVisible.get());
}

TEST_F(SideChatWindow, AFailedUnlockShowsTheLockedChatWithItsTextAndACancelledOneShowsNothing) {
    auto tabs = showPages(1);
    requirePassword();
    struct Case {
        OwnerAuthentication::Outcome outcome;
        bool shown;
    };
    const std::vector<Case> cases = {{OwnerAuthentication::Outcome::cancelled, false},
                                     {OwnerAuthentication::Outcome::failed, true}};
    for (const auto& c : cases) {
        // Each round starts closed, because toggling a visible chat would close it instead of
        // asking for the password.
        tabs[0]->sideChatVisible = false;
        window->sideChat.toggle();
        ASSERT_TRUE(app.sideChatAccess().authenticating.get());
        env.owner.answer(c.outcome, "no polkit authentication agent answered.");
        EXPECT_EQ(tabs[0]->sideChatVisible.get(), c.shown) << c.shown;
        EXPECT_FALSE(window->sideChat.openingTask);
        EXPECT_FALSE(app.sideChatAccess().unlocked.get());
        // A failure leaves an error to show on the lock, while a cancel leaves none.
        EXPECT_EQ(app.sideChatAccess().error.get().has_value(), c.shown);
    }
    EXPECT_EQ(app.sideChatAccess().error.get(), std::string(SideChatAccess::failureText));
    // The lock screen's button asks again; given, the password opens the chat.
    app.sideChatAccess().unlock(true, [](bool) {});
    env.owner.answer(OwnerAuthentication::Outcome::success);
    EXPECT_TRUE(app.sideChatAccess().unlocked.get());
    // The chat was already visible from the failed round; unlocking must keep it so.
    EXPECT_TRUE(tabs[0]->sideChatVisible.get());

    // A summary asked for while locked says so the same way.
    app.setRequireSideChatPassword(true);
    window->sideChat.close();
    window->sideChat.summarizePage();
    env.owner.answer(OwnerAuthentication::Outcome::failed);
    EXPECT_TRUE(tabs[0]->sideChatVisible.get());
    EXPECT_FALSE(app.sideChatAccess().unlocked.get());
}

TEST_F(SideChatWindow, AnOpeningWaitingForThePasswordEndsWhenAnotherTabIsSelected) {
    auto tabs = showPages(2);
    requirePassword();
    window->sideChat.toggle();
    window->selectTab(*tabs[1]);
    // The opening was meant for the first tab, so it ends with the switch and doesn't carry over
    // to the second.
    EXPECT_FALSE(window->sideChat.openingTask);
    EXPECT_FALSE(tabs[0]->sideChatVisible.get());
    EXPECT_FALSE(tabs[1]->sideChatVisible.get());

    // Given at last, the password opens the chat for the tab that is selected when asked.
    window->sideChat.toggle();
    env.owner.answer(OwnerAuthentication::Outcome::success);
    // After the password the opening still has the page's selection to read, if the page was asked
    // for it.
    answerSelection(*tabs[1]);
    EXPECT_TRUE(app.sideChatAccess().unlocked.get());
    EXPECT_TRUE(tabs[1]->sideChatVisible.get());
}

TEST_F(SideChatWindow, ClosingAnotherWindowsTabChangesNothingAndAnUnselectedTabOnlyHides) {
    auto tabs = showPages(2);
    auto other = app.openWindow(std::nullopt, std::nullopt, false);
    other->tabStrip.workspaces[first].tabs = {test::savedPage("https://example.org/")};
    other->tabStrip.workspaces[first].selectedTab = other->tabStrip.workspaces[first].tabs[0].id;
    other->restoreProfileTabs(first);
    auto foreign = other->selectedTab();
    ASSERT_TRUE(foreign);
    // Set directly, so that no opening runs in the other window and only the close call below
    // could change the flag.
    foreign->sideChatVisible = true;
    window->sideChat.close(foreign.get());
    EXPECT_TRUE(foreign->sideChatVisible.get());

    requirePassword();
    window->sideChat.toggle();
    // The first tab's opening is still waiting for the password here, so closing the second tab's
    // chat must hide that one without ending the wait.
    tabs[1]->sideChatVisible = true;
    window->sideChat.close(tabs[1].get());
    EXPECT_FALSE(tabs[1]->sideChatVisible.get());
    EXPECT_TRUE(window->sideChat.openingTask);
    other->windowWillClose();
}

TEST_F(SideChatWindow, ASummaryNeedsAWebPageWithAnAddressAndAnIdleChat) {
    auto tabs = showPages(1);
    EXPECT_TRUE(window->sideChat.canSummarizePage());
    // Asking whether a summary is possible must not create a chat; sideChatOf below is what makes
    // one.
    EXPECT_FALSE(TabChat::existingSideChatOf(*tabs[0]));
    TabChat::sideChatOf(*tabs[0]).capturing = true;
    EXPECT_FALSE(window->sideChat.canSummarizePage());
    TabChat::sideChatOf(*tabs[0]).capturing = false;
    tabs[0]->page = BrowserPage::history;
    EXPECT_FALSE(window->sideChat.canSummarizePage());
    tabs[0]->page = BrowserPage::web;

    window->sideChat.summarizePage();
    EXPECT_TRUE(tabs[0]->sideChatVisible.get());
    // The request is held as pending while cloud consent is still needed, though the chat is
    // already on screen.
    EXPECT_TRUE(TabChat::sideChatOf(*tabs[0]).summaryPending.get());
    EXPECT_TRUE(TabChat::sideChatOf(*tabs[0]).needsCloudConsent());
    EXPECT_FALSE(window->sideChat.openingTask);
}

TEST_F(SideChatWindow, AClosedTabKeepsItsConversationInTheSavedChats) {
    auto tabs = showPages(2);
    SideChatState& chat = TabChat::sideChatOf(*tabs[1]);
    giveTurn(chat);
    // Copied before the tab closes, because the chat goes with the tab and the reference must not
    // be read afterwards.
    Uuid saved = chat.savedChatID.get();
    window->closeTab(*tabs[1]);
    env.settle();
    const auto& chats = app.chatArchive().chats.get();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].id, saved);
    EXPECT_EQ(chats[0].turns.size(), 1u);
}

// The tab outlives its chat here (something still holds it): the failure said later may not read
// the chat that went with the tab.
TEST_F(SideChatWindow, AClosedTabWhoseChatCannotBeSavedSaysSoThoughTheTabIsStillHeld) {
    auto tabs = showPages(2);
    SideChatState& chat = TabChat::sideChatOf(*tabs[1]);
    // Brings up the saved chats and lets their first work finish while the keyring still answers,
    // so the failure set below meets the save.
    app.chatArchive();
    settleArchive();
    giveTurn(chat);
    env.keychain.failing = true;
    // Cleared so that the error found below can only come from this close.
    window->error = std::nullopt;
    window->closeTab(*tabs[1]);
    env.settle();
    EXPECT_EQ(TabChat::existingSideChatOf(*tabs[1]), nullptr);
    ASSERT_TRUE(window->error.get());
    EXPECT_TRUE(window->error.get()->starts_with(SideChatState::saveFailedPrefix)) << *window->error.get();
    env.keychain.failing = false;
}

TEST_F(SideChatWindow, AChatThatCannotBeSavedIsKeptWhenAIGoesOffAndSavedAtTheNextProfileSwitch) {
    auto tabs = showPages(1);
    SideChatState& chat = TabChat::sideChatOf(*tabs[0]);
    app.chatArchive();
    settleArchive();
    giveTurn(chat);
    Uuid saved = chat.savedChatID.get();
    // The saved chats can't be written while the keyring refuses their key.
    env.keychain.failing = true;
    app.setAIFeaturesEnabled(false);
    env.settle();
    // The same id and the same single turn show that the failed save dropped nothing from the
    // chat.
    EXPECT_EQ(chat.savedChatID.get(), saved);
    EXPECT_EQ(chat.session.turns->size(), 1u);
    ASSERT_TRUE(chat.error.get());
    EXPECT_TRUE(chat.error.get()->starts_with(SideChatState::saveFailedPrefix));
    EXPECT_EQ(chat.session.turns->size(), 1u);
    env.keychain.failing = false;
    app.setAIFeaturesEnabled(true);
    // Switching profiles tries the save again, now with a working keyring. Only then is the chat
    // emptied and given a new id.
    window->selectProfile(second, false);
    env.settle();
    EXPECT_NE(chat.savedChatID.get(), saved);
    EXPECT_TRUE(chat.session.turns->empty());
    // One entry under the old id: the failed attempt left no second copy.
    ASSERT_EQ(app.chatArchive().chats->size(), 1u);
    EXPECT_EQ(app.chatArchive().chats.get()[0].id, saved);
}
