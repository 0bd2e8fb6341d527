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
