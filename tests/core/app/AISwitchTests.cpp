/*
 * Launches the application on a written session and checks what the AI switches, the account
 * connections and the model choice do to the chats of its tabs. The fixture fills both tabs with a
 * side chat and a search, then listens to drafts and archive and logs what changes, so a test
 * flips one setting and reads the chats or the log. The closing tests deal with model names kept
 * in the user defaults, once across two launches and once on a bare store.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/ai/tab/TabChat.h"
#include "core/ai/AIAccounts.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/ChatModelChoice.h"
#include "core/ai/ClaudeAccount.h"
#include "core/ai/SideChatState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// One window with two live tabs (11 selected, 12 in the background), each with a side chat
// and an AI search answer under way.
struct AISwitches : ::testing::Test {
    // Declared ahead of the app, which runs on its environment, so it is also destroyed after it.
    Launch launch;
    std::unique_ptr<BrowserApplication> app;
    std::shared_ptr<BrowserWindowState> shown;
    // What the listeners saw, in order, each entry starting with the tab's number. A save is
    // entered once per tab, a draft change every time.
    std::vector<std::string> events;
    std::vector<sigc::connection> connections;

    void SetUp() override {
        // Written before start(), so the launch finds it as its stored session. The window's
        // contents are a JSON fragment put together by hand, so the quotes and the comma between
        // the parts have to be right here.
        launch.writeSession(snapshot(
            2, profile(id(1), "home"), id(1), preferences(),
            window(id(90), id(1),
                   "\"" + id(1) + "\"," +
                       workspace(tab(id(11), "https://a.example/") + "," + tab(id(12), "https://b.example/"),
                                 id(11)))));
        app = launch.start();
        shown = app->makeInitialWindows().front();
        // Work that the launch put on the main queue is run before the tabs are counted.
        launch.env.mainQueue.runUntilIdle();
        ASSERT_EQ(app->runtime(uuid(1))->tabs().size(), 2u);
        for (int n : {11, 12}) {
            BrowserTab& tab = live(n);
            tab.sideChatVisible = true;
            // Fetched through the call that gives a reference. The tests later use
            // existingSideChatOf, whose pointer they check, to see that the chat is still there.
            SideChatState& chat = TabChat::sideChatOf(tab);
            chat.session.draft = "side question";
            chat.capturing = true;
            TabChat::chatGPTSearchOf(tab).draft = "search question";
            std::string name = std::to_string(n);
            ChatTurn turn(Uuid::make(), "earlier question");
            turn.text = "earlier answer";
            turn.complete = true;
            chat.session.restore({turn});
            // Set once more after restore, so the draft is known to be filled whatever restore
            // does with it.
            chat.session.draft = "side question";
            // Copied before anything changes, so the listener keeps looking for the chat that was
            // filled here even if the state later takes another id.
            Uuid savedID = chat.savedChatID.get();
            // The signal tells only that the list changed, for either tab. The listener therefore
            // looks for its own id, and the second search keeps a repeated change from being
            // entered twice.
            connections.push_back(app->chatArchive().chats.changed().connect([this, name, savedID] {
                for (const auto& saved : app->chatArchive().chats.get())
                    if (saved.id == savedID &&
                        std::find(events.begin(), events.end(), name + " saved") == events.end())
                        events.push_back(name + " saved");
            }));
            // Connected after the drafts are filled, so the setup's own writes are not in the log.
            connections.push_back(chat.session.draft.changed().connect(
                [this, name] { events.push_back(name + " side chat new"); }));
            connections.push_back(TabChat::chatGPTSearchOf(tab).draft.changed().connect(
                [this, name] { events.push_back(name + " search new"); }));
        }
    }
    void TearDown() override {
        // The listeners capture this fixture, so they are cut off before the window and the app
        // are let go and could still send changes.
        for (auto& connection : connections) connection.disconnect();
        shown.reset();
        app.reset();
    }

    // Dereferences without a check, so it is only for tabs that SetUp has put into the session, 11
    // and 12.
    BrowserTab& live(int n) { return *app->runtime(uuid(1))->tab(uuid(n)); }
};

}  // namespace

TEST_F(AISwitches, SwitchingAIOffHidesSavesAndEmptiesEveryChat) {
    app->setAIFeaturesEnabled(false);
    // The saved chats write on their worker; each chat starts over once its write is done.
    launch.env.settle();
    for (int n : {11, 12}) {
        EXPECT_FALSE(live(n).sideChatVisible.get()) << n;
        // The chat's state is kept and emptied in place, not removed: the pointer still has to be
        // there while the draft is blank.
        ASSERT_TRUE(TabChat::existingSideChatOf(live(n))) << n;
        EXPECT_TRUE(TabChat::existingSideChatOf(live(n))->session.draft.get().empty()) << n;
        EXPECT_FALSE(TabChat::existingSideChatOf(live(n))->capturing.get()) << n;
        ASSERT_TRUE(TabChat::existingChatGPTSearchOf(live(n))) << n;
        EXPECT_TRUE(TabChat::existingChatGPTSearchOf(live(n))->draft.get().empty()) << n;
    }
    // Every tab saved its chat before starting it over: the archive, which writes on its worker
    // and answers later, holds each chat with the turn it had.
    for (const char* tab : {"11", "12"}) {
        // Gives the index of the tab's event, or events.size() if it was never logged. That is why
        // the checks below compare with the size.
        auto position = [&](const std::string& event) {
            return std::find(events.begin(), events.end(), std::string(tab) + event) - events.begin();
        };
        EXPECT_NE(position(" saved"), static_cast<long>(events.size())) << tab;
        EXPECT_NE(position(" side chat new"), static_cast<long>(events.size())) << tab;
        EXPECT_NE(position(" search new"), static_cast<long>(events.size())) << tab;
    }
    // One chat for each tab and no more, so the emptied chats have not been archived as entries of
    // their own.
    ASSERT_EQ(app->chatArchive().chats.get().size(), 2u);
    for (const auto& saved : app->chatArchive().chats.get()) {
        ASSERT_EQ(saved.turns.size(), 1u);
        EXPECT_EQ(saved.turns.front().query, "earlier question");
    }
    EXPECT_TRUE(app->savePending());

    // Switching on again brings nothing back.
    events.clear();
    app->setAIFeaturesEnabled(true);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(live(11).sideChatVisible.get());
}

TEST_F(AISwitches, TheSideChatLockStopsRunningChatsOnlyWhenThePasswordIsRequired) {
    // Dropping the requirement must leave a running chat alone, so capturing is still on after it.
    app->setRequireSideChatPassword(false);
    EXPECT_TRUE(TabChat::existingSideChatOf(live(12))->capturing.get());
    // A copy, to be compared after the lock is on. Stopping a chat gives it a new generation,
    // while its draft and its visibility stay.
    Uuid generation = TabChat::existingSideChatOf(live(12))->generation;
    app->setRequireSideChatPassword(true);
    // Both tabs are checked because the lock has to reach the background tab as well as the
    // selected one.
    for (int n : {11, 12}) {
        const SideChatState& chat = *TabChat::existingSideChatOf(live(n));
        EXPECT_FALSE(chat.capturing.get()) << n;
        EXPECT_EQ(chat.session.draft.get(), "side question") << n;  // the conversation stays
        EXPECT_TRUE(live(n).sideChatVisible.get()) << n;
    }
    EXPECT_NE(TabChat::existingSideChatOf(live(12))->generation, generation);
}

TEST_F(AISwitches, ASideChatSaysWhenItsProviderDisconnectsAndClearsItOnReconnect) {
    // Preferences are read, changed and put back as a whole. The chat has to be asking Claude
    // first, since a notice goes only to chats that use the account that was lost.
    auto changed = app->preferences();
    changed.aiProvider = AIProvider::claude;
    app->setPreferences(changed);
    SideChatState& chat = *TabChat::existingSideChatOf(live(12));
    // Starts from connected, so that the next assignment is a real change to disconnected.
    app->claudeAccount().connected = true;
    EXPECT_FALSE(chat.error.get());
    app->claudeAccount().connected = false;
    // The queue is not run in between, so the notice has to follow from the assignment itself. The
    // capture that SetUp left running ends with it.
    EXPECT_EQ(chat.error.get(),
              std::string("Claude disconnected. reconnect in intelligence settings to send again."));
    EXPECT_FALSE(chat.capturing.get());
    app->claudeAccount().connected = true;
    EXPECT_FALSE(chat.error.get());
    // A ChatGPT connection that goes says nothing to a chat that asks Claude.
    app->chatGPTAccount().disconnecting = true;
    EXPECT_FALSE(chat.error.get());
}

TEST_F(AISwitches, BothChatsKnowFromTheChosenChatGPTModelWhetherItTakesImages) {
    ChatGPTAccount& account = app->chatGPTAccount();
    account.models = {ChatModel{"gpt-pictures", "Pictures", true, {}},
                      ChatModel{"gpt-words", "Words", false, {}}, ChatModel{"gpt-6-zadu", "Six", true, {}}};
    // The account's own choice takes no images, while the other two models do. A true result
    // therefore shows that some other model was picked.
    account.selectedModelID = std::string("gpt-words");
    struct Case {
        const char* name;
        std::optional<std::string> preferred;
        std::optional<std::string> chosen;
        std::optional<AIProvider> provider;
        bool accepts;
    };
    // The chat's own model goes before the preference, and the preference before the account's
    // choice. The placeholder leads to a model that takes images, though the account's choice does
    // not. "gpt-gone" is in no list and falls back to "gpt-words". Asking Claude gives false even
    // with "gpt-pictures" preferred.
    const std::vector<Case> cases = {
        {"the account's model", std::nullopt, std::nullopt, std::nullopt, false},
        {"the preferred model", "gpt-pictures", std::nullopt, std::nullopt, true},
        {"the chat's own model", "gpt-pictures", "gpt-words", std::nullopt, false},
        {"the account's default", std::nullopt, chatGPTDefaultModelPlaceholder, std::nullopt, true},
        {"an unlisted model is the account's", std::nullopt, "gpt-gone", std::nullopt, false},
        {"Claude", "gpt-pictures", std::nullopt, AIProvider::claude, false},
    };
    for (const auto& c : cases) {
        auto changed = app->preferences();
        changed.sideChatModelID = c.preferred;
        // The side chat and the search read separate preferences. Both get the same id so that one
        // expected value fits both.
        changed.quickSearchModelID = c.preferred;
        app->setPreferences(changed);
        for (ChatSession* session : {&TabChat::sideChatOf(live(11)).session, &TabChat::chatGPTSearchOf(live(11))}) {
            // Assigned in every round, also when empty, so nothing is left over from the case
            // before.
            session->modelOverride = c.chosen;
            session->providerOverride = c.provider;
            EXPECT_EQ(session->settings().currentModelAcceptsImages(), c.accepts) << c.name;
        }
    }
}

TEST_F(AISwitches, ADisconnectNoticeGoesWhenTheChatSwitchesToAnotherProvider) {
    SideChatState& chat = *TabChat::existingSideChatOf(live(12));
    // Turned off first, which shows that the notice reaches an idle chat and not just one at work.
    chat.capturing = false;
    app->claudeAccount().connected = true;
    // No provider has been chosen in this test, so the chat asks ChatGPT by default and the loss
    // of that account concerns it.
    app->chatGPTAccount().disconnecting = true;
    EXPECT_EQ(chat.error.get(),
              std::string("ChatGPT disconnected. reconnect in intelligence settings to send again."));
    // Choosing ChatGPT again keeps it; choosing the connected Claude ends it.
    chat.selectProvider(AIProvider::chatgpt);
    EXPECT_TRUE(chat.error.get());
    chat.selectProvider(AIProvider::claude);
    EXPECT_FALSE(chat.error.get());
    // Another error text stays whatever the provider.
    chat.error = std::string("attach up to 4 files.");
    chat.selectProvider(AIProvider::chatgpt);
    EXPECT_EQ(chat.error.get(), std::string("attach up to 4 files."));
}

TEST_F(AISwitches, TheModelMenuNamesTheAccountsDefaultModelInPlaceOfItsPlaceholder) {
    ChatGPTAccount& account = app->chatGPTAccount();
    account.models = {ChatModel{"gpt-words", "Words", false, {}},
                      ChatModel{"gpt-6-zadu", "GPT Six", true, {}}};
    account.selectedModelID = std::string("gpt-words");
    for (ChatSession* session : {&TabChat::sideChatOf(live(11)).session, &TabChat::chatGPTSearchOf(live(11))}) {
        // A summary asks the account's default model by its placeholder.
        session->providerOverride = AIProvider::chatgpt;
        session->modelOverride = chatGPTDefaultModelPlaceholder;
        ChatModelMenuModel menu = chatModelMenu(chatModelMenuInput(*session));
        // The account has chosen "gpt-words", yet the title says GPT Six: the placeholder stands
        // for the default model and not for the account's choice.
        EXPECT_EQ(menu.title, "ChatGPT \u00b7 GPT Six");
        // The selection is an optional index into the entries, so it is checked before it is used.
        ASSERT_TRUE(menu.selected);
        EXPECT_EQ(menu.entries[*menu.selected].modelID, std::string("gpt-6-zadu"));
        // Before the list has come, the placeholder is still never shown.
        account.models = std::vector<ChatModel>{};
        // With no list to look in, the title falls back to the provider's name alone.
        EXPECT_EQ(chatModelMenu(chatModelMenuInput(*session)).title, "ChatGPT");
        // Put back for the second round, where the search's session has to start with the full
        // list too.
        account.models = {ChatModel{"gpt-words", "Words", false, {}},
                          ChatModel{"gpt-6-zadu", "GPT Six", true, {}}};
    }
}

// The model lists arrive only after a launch has fetched them again; until then the menus name
// the saved choice by the name its list gave it last time, and an id never listed stays an id.
TEST(AIModelNamesAfterRelaunch, TheMenusNameTheSavedModelBeforeAnyListArrives) {
    struct Case {
        std::string provider;
        std::string modelID;
        std::string title;
    };
    const Case cases[] = {
        {"chatgpt", "gpt-9-codex", "ChatGPT · GPT-9 Codex"},
        {"claude", "claude-haiku-9", "Claude · Claude Haiku 9"},
        {"claude", "claude-never-listed", "Claude · claude-never-listed"},
    };
    for (const auto& c : cases) {
        // A launch of its own for each case, so names remembered in one can't help the next.
        Launch launch;
        // The extra preferences are a JSON fragment that begins with a comma and is joined to the
        // standard ones. The same provider and model go to the search and the side chat, so one
        // title fits both.
        launch.writeSession(
            snapshot(2, profile(id(1), "home"), id(1),
                     preferences(R"(,"quickSearchProvider":")" + c.provider + R"(","quickSearchModelID":")" +
                                 c.modelID + R"(","aiProvider":")" + c.provider + R"(","sideChatModelID":")" +
                                 c.modelID + "\""),
                     window(id(90), id(1),
                            "\"" + id(1) + "\"," + workspace(tab(id(11), "https://a.example/"), id(11)))));
        {
            // The first app lives only in this block and is gone before the second starts. What
            // passes between them is the launch, with its session and its defaults.
            auto first = launch.start();
            first->makeInitialWindows();
            launch.env.mainQueue.runUntilIdle();
            // What the providers' lists gave in the first run.
            rememberChatModelNames(launch.env.defaults, AIProvider::chatgpt,
                                   {{"gpt-9-codex", "GPT-9 Codex", true, {}}, {"gpt-8", "GPT-8", false, {}}});
            rememberChatModelNames(launch.env.defaults, AIProvider::claude,
                                   {{"claude-haiku-9", "Claude Haiku 9", true, {}}});
        }
        auto app = launch.start();
        auto windows = app->makeInitialWindows();
        launch.env.mainQueue.runUntilIdle();
        BrowserTab& tab = *app->runtime(uuid(1))->tab(uuid(11));
        // No ChatGPT list is there at this point, so a proper name in that title can only come
        // from the names remembered in the first run.
        EXPECT_TRUE(TabChat::chatGPTSearchOf(tab).settings().models(AIProvider::chatgpt).empty()) << c.modelID;
        // "claude-never-listed" was in neither of the lists remembered above, so its title shows
        // the bare id after the provider.
        EXPECT_EQ(chatModelMenu(chatModelMenuInput(TabChat::chatGPTSearchOf(tab))).title, c.title) << c.modelID;
        EXPECT_EQ(chatModelMenu(chatModelMenuInput(TabChat::sideChatOf(tab).session)).title, c.title) << c.modelID;
    }
}

TEST(AIModelNamesAfterRelaunch, AListKeepsTheNamesOfEarlierListsAndTheNewestNameWins) {
    test::MemoryUserDefaults defaults;
    rememberChatModelNames(defaults, AIProvider::chatgpt,
                           {{"a", "Model A", false, {}}, {"b", "Model B", false, {}}});
    rememberChatModelNames(defaults, AIProvider::chatgpt, {{"b", "Model B renamed", false, {}}});
    // An empty list (a failed or signed-out fetch) forgets nothing.
    rememberChatModelNames(defaults, AIProvider::chatgpt, {});
    // The second list no longer had "a", and its name is still known: lists are merged by id and
    // do not replace each other. "b" was in both and takes the later name.
    EXPECT_EQ(rememberedChatModelName(defaults, AIProvider::chatgpt, "a"), "Model A");
    EXPECT_EQ(rememberedChatModelName(defaults, AIProvider::chatgpt, "b"), "Model B renamed");
    // Names are kept apart by provider, so an id known for ChatGPT is unknown for Claude.
    EXPECT_EQ(rememberedChatModelName(defaults, AIProvider::claude, "a"), std::nullopt);
    EXPECT_EQ(rememberedChatModelName(defaults, AIProvider::chatgpt, "c"), std::nullopt);
    // A stored value of another shape reads as nothing remembered.
    defaults.set("mirl.ai.modelNames.claude", JsonValue("not a table"));
    EXPECT_EQ(rememberedChatModelName(defaults, AIProvider::claude, "a"), std::nullopt);
    // Remembering on top of the unreadable value puts a proper table in its place, so a bad entry
    // doesn't block later names.
    rememberChatModelNames(defaults, AIProvider::claude, {{"k", "Claude K", false, {}}});
    EXPECT_EQ(rememberedChatModelName(defaults, AIProvider::claude, "k"), "Claude K");
}
