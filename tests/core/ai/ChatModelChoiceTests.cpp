/*
 * Checks the chat's model menu and what choosing from it does. The menu tests turn lists of models
 * and the current choice into entries, a selected position and a title. The choice tests go
 * through a Page, whose ChatChoiceStore writes the preferences that its ChatSession reads back. A
 * choice is always stored, but it reaches the chat's own overrides only while no answer is
 * running.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ai/ChatModelChoice.h"
#include "core/ai/ChatOwnerSettings.h"
#include "core/ai/ChatSession.h"

using namespace mirl;

namespace {

// The order and the efforts matter: the tests below name entries by position, and GPT-5 is the one
// model here that offers efforts.
const std::vector<ChatModel> chatGPTModels{{"gpt-5", "GPT-5", true, {"low", "medium", "high"}},
                                           {"gpt-4o", "GPT-4o", true, {}}};
const std::vector<ChatModel> claudeModels{{"claude-x", "Claude X", false, {}}};

std::vector<std::string> titles(const ChatModelMenuModel& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu.entries) out.push_back(entry.title);
    return out;
}

TEST(ChatModelMenu, ListsAutomaticThenEachProviderWithItsModels) {
    ChatModelMenuInput input;
    input.automatic = true;
    input.chatGPTModels = chatGPTModels;
    input.claudeModels = claudeModels;
    auto menu = chatModelMenu(input);
    // Positions in this list are used again below: ChatGPT is 2 with its models at 3 and 4, and
    // Claude is 5 with its model at 6.
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"automatic", "", "ChatGPT", "GPT-5", "GPT-4o", "Claude",
                                                      "Claude X"}));
    EXPECT_EQ(menu.selected, 0u);
    EXPECT_EQ(menu.title, "automatic");
    EXPECT_EQ(menu.entries[3].modelID, "gpt-5");
    EXPECT_EQ(menu.entries[3].provider, AIProvider::chatgpt);
    EXPECT_EQ(menu.entries[6].provider, AIProvider::claude);
}

TEST(ChatModelMenu, ShowsTheChosenModelAndTheEffortsItOffers) {
    struct Case {
        AIProvider provider;
        std::optional<std::string> modelID;
        std::optional<std::string> effort;
        std::string title;
        std::size_t selected;
        std::size_t entries;
    };
    // The plain list has seven entries. Choosing GPT-5 adds five for its efforts, which makes
    // twelve; a model without efforts adds none. With no model chosen, or one that isn't listed,
    // the selection falls on the provider's own entry, 5 for Claude and 2 for "gpt-old".
    const Case cases[] = {
        {AIProvider::chatgpt, "gpt-5", "high", "ChatGPT · GPT-5 · high", 3, 12},
        // An effort the model lacks reads as its default.
        {AIProvider::chatgpt, "gpt-5", "xhigh", "ChatGPT · GPT-5", 3, 12},
        {AIProvider::chatgpt, "gpt-4o", "high", "ChatGPT · GPT-4o", 4, 7},
        // A model no longer listed shows by its id on the provider's entry.
        {AIProvider::chatgpt, "gpt-old", std::nullopt, "ChatGPT · gpt-old", 2, 7},
        {AIProvider::claude, std::nullopt, std::nullopt, "Claude", 5, 7},
        {AIProvider::claude, "claude-x", "low", "Claude · Claude X", 6, 7},
    };
    for (const auto& c : cases) {
        ChatModelMenuInput input{c.provider, c.modelID, false, c.effort, chatGPTModels, claudeModels};
        auto menu = chatModelMenu(input);
        EXPECT_EQ(menu.title, c.title) << c.title;
        EXPECT_EQ(menu.selected, c.selected) << c.title;
        EXPECT_EQ(menu.entries.size(), c.entries) << c.title;
    }
    ChatModelMenuInput input{AIProvider::chatgpt, "gpt-5", false, "medium", chatGPTModels, claudeModels};
    auto menu = chatModelMenu(input);
    std::vector<std::string> checked;
    for (const auto& entry : menu.entries)
        if (entry.kind == ChatModelMenuEntry::Kind::effort && entry.checked) checked.push_back(entry.title);
    // Exactly one effort may be checked, so the default entry must not be checked beside "medium".
    EXPECT_EQ(checked, std::vector<std::string>{"medium thinking"});
    EXPECT_EQ(menu.entries[8].title, "default thinking");
    // The default is an entry without an effort, and choosing it means storing none.
    EXPECT_FALSE(menu.entries[8].effort);
}

// The page's chat over preferences that the test holds, counting every write.
struct Page {
    // The functions below hold the address of this Page, so it has to stay where it was made. The
    // session gets a pointer to these preferences and so sees a write without being told.
    BrowserPreferences preferences;
    std::vector<BrowserPreferences> writes;
    int saves = 0;
    // The answer never comes: this start function does nothing and hands back an empty stop
    // function. After send the session therefore stays busy until a test stops it.
    ChatSession session{
        pageChatSettings([this]() -> const BrowserPreferences* { return &preferences; }),
        [this](ChatSession&, const ChatAnswerStart&) -> std::function<void()> { return [] {}; }};
    // Reading gives a copy, writing replaces the whole set, and saving is a separate step, so the
    // tests can count writes and saves apart.
    ChatChoiceStore store{[this] { return preferences; },
                          [this](BrowserPreferences p) {
                              preferences = p;
                              writes.push_back(p);
                          },
                          [this] { ++saves; }};
};

TEST(ChatModelChoice, AModelChoiceIsSavedAndAppliesToTheChatAtOnce) {
    Page page;
    // An account set for the chat beforehand must be gone after the choice, the flag as well as
    // the value.
    page.session.accountOverride = "acct-2";
    page.session.hasAccountOverride = true;
    changeChatModel(page.store, page.session, AIProvider::claude, "claude-x");
    ASSERT_EQ(page.writes.size(), 2u);
    // One change at a time: the provider first, then the model.
    EXPECT_EQ(page.writes[0].quickSearchProvider, AIProvider::claude);
    EXPECT_FALSE(page.writes[0].quickSearchModelID);
    EXPECT_EQ(page.writes[1].quickSearchModelID, "claude-x");
    // Two writes but one save: the save comes once for the whole choice.
    EXPECT_EQ(page.saves, 1);
    EXPECT_EQ(page.session.providerOverride.get(), AIProvider::claude);
    EXPECT_EQ(page.session.modelOverride, "claude-x");
    EXPECT_FALSE(page.session.hasAccountOverride);
    EXPECT_FALSE(page.session.accountOverride);
    EXPECT_EQ(page.session.currentProvider(), AIProvider::claude);

    changeChatProvider(page.store, page.session, AIProvider::chatgpt);
    EXPECT_EQ(page.preferences.quickSearchProvider, AIProvider::chatgpt);
    // The stored model goes with the change of provider; otherwise "claude-x" would stay chosen
    // under ChatGPT.
    EXPECT_FALSE(page.preferences.quickSearchModelID);
    EXPECT_FALSE(page.session.modelOverride);
    EXPECT_FALSE(chatProviderAutomatic(page.session));

    useAutomaticChatProvider(page.store, page.session);
    EXPECT_FALSE(page.preferences.quickSearchProvider);
    EXPECT_FALSE(page.session.providerOverride.get());
    EXPECT_TRUE(chatProviderAutomatic(page.session));
    EXPECT_EQ(page.saves, 3);
}

TEST(ChatModelChoice, DuringAnAnswerOnlyThePreferenceChanges) {
    Page page;
    page.session.settings();
    ChatSessionSettings settings = page.session.settings();
    // Every provider counts as ready here, so that send really starts an answer.
    settings.providerReady = [](AIProvider, const std::optional<std::string>&) { return true; };
    page.session.setSettings(settings);
    page.session.draft = "a question";
    page.session.send();
    ASSERT_TRUE(page.session.searching.get());
    changeChatProvider(page.store, page.session, AIProvider::claude);
    EXPECT_EQ(page.preferences.quickSearchProvider, AIProvider::claude);
    // The running answer keeps its provider: the preference is already Claude, while the chat's
    // override is still empty.
    EXPECT_FALSE(page.session.providerOverride.get());
    useAutomaticChatProvider(page.store, page.session);
    changeChatModel(page.store, page.session, AIProvider::claude, "claude-x");
    EXPECT_FALSE(page.session.providerOverride.get());
    EXPECT_FALSE(page.session.modelOverride);

    // The effort touches nothing of the chat, running or not.
    page.session.stop(ChatSession::stoppedMessage);
    const int notices = [&] {
        int n = 0;
        auto c = page.session.objectWillChange.connect([&] { ++n; });
        changeChatReasoningEffort(page.store, "high");
        // The handler holds a reference to n, so it must be disconnected before n goes out of
        // scope.
        c.disconnect();
        return n;
    }();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(page.preferences.quickSearchReasoningEffort, "high");
    // The session reads the effort from the preferences when asked, so the new value shows
    // although no notice was sent.
    EXPECT_EQ(page.session.settings().selectedReasoningEffort(), "high");
    changeChatReasoningEffort(page.store, std::nullopt);
    EXPECT_FALSE(page.preferences.quickSearchReasoningEffort);
}

}  // namespace
