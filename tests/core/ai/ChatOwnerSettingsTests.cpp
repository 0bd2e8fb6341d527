#include <gtest/gtest.h>

#include "core/ai/ChatOwnerSettings.h"

using namespace mirl;

TEST(ChatOwnerSettings, ThePageAndTheSideChatReadTheirOwnChoicesBeforeTheDefaults) {
    BrowserPreferences preferences;
    bool gone = false;
    PreferencesSource source = [&]() -> const BrowserPreferences* { return gone ? nullptr : &preferences; };
    bool unlocked = true;
    auto page = pageChatSettings(source);
    auto side = sideChatSettings(source, [&] { return unlocked; });

    EXPECT_FALSE(page.selectedProvider());
    preferences.defaultAIProvider = AIProvider::claude;
    preferences.defaultAIModelID = "claude-opus";
    preferences.defaultAIReasoningEffort = "low";
    EXPECT_EQ(page.selectedProvider(), AIProvider::claude);
    EXPECT_EQ(page.selectedModelID(), "claude-opus") << "the page's provider is the default one";
    EXPECT_EQ(page.selectedReasoningEffort(), "low");

    preferences.quickSearchProvider = AIProvider::chatgpt;
    EXPECT_EQ(page.selectedProvider(), AIProvider::chatgpt);
    EXPECT_FALSE(page.selectedModelID()) << "the default model belongs to the default provider";
    EXPECT_EQ(side.selectedModelID(), "claude-opus") << "the side chat still follows the default provider";
    preferences.quickSearchModelID = "gpt-5";
    preferences.quickSearchReasoningEffort = "high";
    preferences.quickSearchAccountID = "acct-2";
    preferences.sideChatAccountID = "acct-3";
    EXPECT_EQ(page.selectedModelID(), "gpt-5");
    EXPECT_EQ(page.selectedReasoningEffort(), "high");
    EXPECT_EQ(page.selectedAccountID(), "acct-2");
    EXPECT_EQ(side.selectedAccountID(), "acct-3");
    EXPECT_EQ(side.selectedReasoningEffort(), "low");

    // Automatic is ChatGPT here: a ChatGPT page with no provider set keeps the default model.
    BrowserPreferences automatic;
    automatic.defaultAIModelID = "gpt-5-mini";
    automatic.quickSearchProvider = AIProvider::chatgpt;
    auto plain = pageChatSettings([&]() -> const BrowserPreferences* { return &automatic; });
    EXPECT_EQ(plain.selectedModelID(), "gpt-5-mini");

    EXPECT_TRUE(page.enabled());
    EXPECT_TRUE(side.enabled());
    unlocked = false;
    EXPECT_FALSE(side.enabled()) << "a locked side chat";
    EXPECT_TRUE(page.enabled());
    preferences.aiFeaturesEnabled = false;
    EXPECT_FALSE(page.enabled());
    preferences.aiFeaturesEnabled = true;
    gone = true;
    EXPECT_FALSE(page.enabled()) << "an owner that has gone";
    EXPECT_FALSE(page.selectedProvider());
}

namespace {

struct ClaudeState : ClaudeAnswering {
    bool connected = false;
    std::vector<ChatModel> models;
    std::optional<std::string> chosen;
    ChatCancel availableModel(const std::optional<std::string>&, ChatCompletion<ChatModel>) override {
        return {};
    }
    ChatCancel answer(ClaudeAnswerRequest, ChatCompletion<ChatDone>) override { return {}; }
    std::string failureMessage(const std::exception_ptr&) const override { return {}; }
    bool isConnected() const override { return connected; }
    std::vector<ChatModel> listedModels() const override { return models; }
    std::optional<std::string> chosenModelID() const override { return chosen; }
};

}  // namespace

TEST(ChatOwnerSettings, ClaudeIsReadyWhileTheOwnersConnectionHoldsAKey) {
    BrowserPreferences preferences;
    ClaudeState claude;
    bool gone = false;
    ChatSessionSettings base = pageChatSettings([&]() -> const BrowserPreferences* { return &preferences; });
    base.providerReady = [](AIProvider provider, const std::optional<std::string>&) {
        return provider == AIProvider::chatgpt;
    };
    base.accountModelID = [](AIProvider) { return std::optional<std::string>("gpt-5"); };
    auto settings = withProviderStates(base, [&] {
        ChatProviders providers;
        if (!gone) providers.claude = &claude;
        return providers;
    });

    EXPECT_FALSE(settings.providerReady(AIProvider::claude, std::nullopt));
    EXPECT_TRUE(settings.providerReady(AIProvider::chatgpt, std::nullopt)) << "the others keep their answer";
    claude.connected = true;
    claude.models = {ChatModel{"claude-haiku", "Haiku", false, {}}};
    claude.chosen = "claude-haiku";
    EXPECT_TRUE(settings.providerReady(AIProvider::claude, std::nullopt));
    ASSERT_EQ(settings.models(AIProvider::claude).size(), 1u);
    EXPECT_EQ(settings.accountModelID(AIProvider::claude), "claude-haiku");
    EXPECT_EQ(settings.accountModelID(AIProvider::chatgpt), "gpt-5");
    EXPECT_FALSE(settings.providerReady(AIProvider::onDevice, std::nullopt));

    gone = true;
    EXPECT_FALSE(settings.providerReady(AIProvider::claude, std::nullopt)) << "an owner without Claude";
    EXPECT_TRUE(settings.models(AIProvider::claude).empty());
    EXPECT_FALSE(settings.accountModelID(AIProvider::claude));
}
