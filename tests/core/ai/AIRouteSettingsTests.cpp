#include <gtest/gtest.h>

#include "core/ai/AIAvailability.h"
#include "core/ai/AIRouteSettings.h"
#include "core/ai/ChatConnectionRecovery.h"
#include "core/ai/ChatProviders.h"

namespace mirl {
namespace {

const ChatModel routeGPT{"routeGPT-5", "GPT-5", true, {"low", "high"}};
const ChatModel routeGPTPlain{"routeGPT-mini", "GPT mini", false, {}};
const ChatModel routeHaiku{"claude-routeHaiku", "Claude Haiku", false, {}};

std::vector<std::string> choiceTitles(const AISettingsRow& row) {
    std::vector<std::string> out;
    for (const auto& choice : row.choices) out.push_back(choice.title);
    return out;
}

TEST(AIRouteSettingsTest, AutomaticMeansChatGPTHere) {
    EXPECT_TRUE(unavailableMessage(AIProvider::onDevice).has_value());
    BrowserPreferences preferences;
    AIRouteContext context{{routeGPT}, std::nullopt, {routeHaiku}, false};
    auto rows = aiRouteRows(preferences, AIRoute::defaults, context);
    EXPECT_EQ(rows.provider.title, "default provider");
    EXPECT_EQ(rows.provider.value, "automatic · prefer on-device");
    // No on-device entry while that model can't answer.
    EXPECT_EQ(choiceTitles(rows.provider),
              (std::vector<std::string>{"automatic · prefer on-device", "ChatGPT", "Claude"}));
    ASSERT_TRUE(rows.model);
    EXPECT_EQ(rows.model->value, "account default");
    EXPECT_EQ(choiceTitles(*rows.model), (std::vector<std::string>{"account default", "GPT-5"}));
}

TEST(AIRouteSettingsTest, EachRouteReadsWhatItStoresOrFollowsTheDefault) {
    struct Case {
        const char* name;
        BrowserPreferences preferences;
        AIRoute route;
        std::string provider;
        std::optional<std::string> model;
        std::optional<std::string> effort;
    };
    BrowserPreferences quickUnset;
    BrowserPreferences quickClaude;
    quickClaude.defaultAIProvider = AIProvider::chatgpt;
    quickClaude.quickSearchProvider = AIProvider::claude;
    BrowserPreferences privateCloud;
    privateCloud.defaultAIProvider = AIProvider::privateCloud;
    BrowserPreferences storedOnDevice;
    storedOnDevice.aiProvider = AIProvider::onDevice;
    BrowserPreferences gone;
    gone.sideChatModelID = "routeGPT-old";
    BrowserPreferences effort;
    effort.defaultAIModelID = "routeGPT-5";
    effort.quickSearchReasoningEffort = "model-default";
    BrowserPreferences plain;
    plain.defaultAIModelID = "routeGPT-mini";
    const Case cases[] = {
        {"a task route follows the default", quickUnset, AIRoute::quickSearch, "use default",
         "use default model", std::nullopt},
        {"another provider than the default's", quickClaude, AIRoute::quickSearch, "Claude",
         "account default", std::nullopt},
        {"a stored private cloud is named, no model", privateCloud, AIRoute::defaults, "private cloud model",
         std::nullopt, std::nullopt},
        {"a stored on-device model stays named", storedOnDevice, AIRoute::sideChat, "on-device model",
         std::nullopt, std::nullopt},
        {"an unlisted model", gone, AIRoute::sideChat, "use default", "routeGPT-old · unavailable",
         std::nullopt},
        {"model default stored on a task route", effort, AIRoute::quickSearch, "use default",
         "use default model", "model default"},
        {"a model without efforts has no effort row", plain, AIRoute::defaults,
         "automatic · prefer on-device", "GPT mini", std::nullopt},
    };
    AIRouteContext context{{routeGPT, routeGPTPlain}, std::nullopt, {routeHaiku}, false};
    for (const auto& c : cases) {
        auto rows = aiRouteRows(c.preferences, c.route, context);
        EXPECT_EQ(rows.provider.value, c.provider) << c.name;
        EXPECT_EQ(rows.model ? std::optional<std::string>(rows.model->value) : std::nullopt, c.model)
            << c.name;
        EXPECT_EQ(rows.effort ? std::optional<std::string>(rows.effort->value) : std::nullopt, c.effort)
            << c.name;
    }
    auto privateRows = aiRouteRows(privateCloud, AIRoute::defaults, context);
    for (const auto& choice : privateRows.provider.choices) EXPECT_NE(choice.title, "private cloud model");
    auto goneRows = aiRouteRows(gone, AIRoute::sideChat, context);
    EXPECT_EQ(goneRows.model->choices[1], (AISettingsChoice{"routeGPT-old · unavailable", "routeGPT-old"}));
    auto effortRows = aiRouteRows(effort, AIRoute::quickSearch, context);
    EXPECT_EQ(choiceTitles(*effortRows.effort),
              (std::vector<std::string>{"use default effort", "model default", "low", "high"}));
    EXPECT_EQ(choiceTitles(*aiRouteRows(effort, AIRoute::defaults, context).effort),
              (std::vector<std::string>{"model default", "low", "high"}));
}

TEST(AIRouteSettingsTest, ChoosingWritesTheRouteAndClearsWhatDependsOnIt) {
    BrowserPreferences preferences;
    preferences.sideChatModelID = "routeGPT-5";
    preferences.sideChatReasoningEffort = "high";
    chooseRouteProvider(preferences, AIRoute::sideChat, "claude");
    EXPECT_EQ(preferences.aiProvider, AIProvider::claude);
    EXPECT_EQ(preferences.sideChatModelID, std::nullopt);
    EXPECT_EQ(preferences.sideChatReasoningEffort, std::nullopt);

    // A task route that picks a model stores the provider it resolved to.
    BrowserPreferences side;
    chooseRouteModel(side, AIRoute::sideChat, "routeGPT-5", false);
    EXPECT_EQ(side.aiProvider, AIProvider::chatgpt);
    EXPECT_EQ(side.sideChatModelID, "routeGPT-5");
    chooseRouteModel(side, AIRoute::sideChat, std::nullopt, false);
    EXPECT_EQ(side.aiProvider, AIProvider::chatgpt);
    EXPECT_EQ(side.sideChatModelID, std::nullopt);

    BrowserPreferences defaults;
    chooseRouteModel(defaults, AIRoute::defaults, "routeGPT-5", false);
    EXPECT_EQ(defaults.defaultAIProvider, std::nullopt);

    BrowserPreferences summary;
    summary.summaryModelID = "x";
    chooseSummaryProvider(summary, "claude");
    EXPECT_EQ(summary.summaryProvider, AIProvider::claude);
    EXPECT_EQ(summary.summaryModelID, std::nullopt);
}

TEST(AIRouteSettingsTest, SummariesAndTheSearchEngineReadTheirOwnFields) {
    BrowserPreferences preferences;
    EXPECT_EQ(summaryProviderRow(preferences).value, "automatic · on-device or Zadu");
    auto model = summaryModelRow(preferences, {routeGPT}, false);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->value, "Zadu (default)");
    preferences.summaryProvider = AIProvider::claude;
    EXPECT_EQ(summaryModelRow(preferences, {routeHaiku}, false)->value, "default Claude model");
    preferences.summaryProvider = AIProvider::onDevice;
    EXPECT_FALSE(summaryModelRow(preferences, {}, false));

    EXPECT_EQ(aiSearchEngineRow(preferences).value, "Google");
    preferences.aiSearchEngine = SearchEngine::yahoo;
    auto engine = aiSearchEngineRow(preferences);
    EXPECT_EQ(engine.value, "Yahoo");
    EXPECT_EQ(choiceTitles(engine), (std::vector<std::string>{"Google", "DuckDuckGo", "Bing"}));
}

TEST(AIAvailabilityTest, OnlyTheCloudProvidersCanAnswerHere) {
    EXPECT_EQ(unavailableMessage(AIProvider::chatgpt), std::nullopt);
    EXPECT_EQ(unavailableMessage(AIProvider::claude), std::nullopt);
    EXPECT_EQ(unavailableMessage(AIProvider::onDevice), "This computer doesn’t support the on-device model.");
    EXPECT_EQ(unavailableMessage(AIProvider::privateCloud),
              "This computer doesn’t support the private cloud model.");
    EXPECT_EQ(
        onDeviceErrorMessage(std::make_exception_ptr(ChatGPTFailure::message("Shorten it and try again."))),
        "Shorten it and try again.");
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

TEST(ChatConnectionRecoveryTest, TheNoticeSaysWhyAChatCantGoOn) {
    struct Case {
        AIProvider provider;
        bool ready;
        bool turns;
        bool features;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {AIProvider::chatgpt, false, true, true, "reconnect ChatGPT to continue this chat."},
        {AIProvider::claude, false, true, true, "reconnect Claude to continue this chat."},
        {AIProvider::onDevice, false, true, true, "This computer doesn’t support the on-device model."},
        {AIProvider::claude, true, true, true, std::nullopt},
        // A new chat never shows it, nor a chat while the features are off.
        {AIProvider::claude, false, false, true, std::nullopt},
        {AIProvider::claude, false, true, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatConnectionRecoveryMessage(c.provider, c.ready, c.turns, c.features), c.message)
            << toString(c.provider) << c.ready << c.turns << c.features;
}

}  // namespace
}  // namespace mirl
