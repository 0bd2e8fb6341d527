#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatModel.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

// The routes an AI task follows: the default one, and the two tasks that fall back to it.
enum class AIRoute { defaults, quickSearch, sideChat };

// "ChatGPT", "Claude", and the on-device models by their names here.
std::string aiProviderName(AIProvider provider);

// What a route's rows read besides the preferences.
struct AIRouteContext {
    // The models and choice of the route's ChatGPT account.
    std::vector<ChatModel> chatGPTModels;
    std::optional<std::string> chatGPTSelectedModelID;
    std::vector<ChatModel> claudeModels;
    // Whether the on-device model can answer now (never on this computer).
    bool onDeviceReady = false;
};

// One entry of a settings menu: its text and what choosing it stores (none: unset).
struct AISettingsChoice {
    std::string title;
    std::optional<std::string> value;
    bool operator==(const AISettingsChoice&) const = default;
};

// A settings menu row: its title, the text of the current value and the choices.
struct AISettingsRow {
    std::string title;
    std::string value;
    std::vector<AISettingsChoice> choices;
    bool operator==(const AISettingsRow&) const = default;
};

// The route's provider as the rows show it: stored, else the default route's, else automatic
// (the on-device model when it can answer, else ChatGPT).
AIProvider resolvedProvider(const BrowserPreferences& preferences, AIRoute route, bool onDeviceReady);

struct AIRouteRows {
    AISettingsRow provider;
    std::optional<AISettingsRow> model;
    std::optional<AISettingsRow> effort;
};
AIRouteRows aiRouteRows(const BrowserPreferences& preferences, AIRoute route, const AIRouteContext& context);

// The writes of choosing an entry of each row; each clears what depends on it.
void chooseRouteProvider(BrowserPreferences& preferences, AIRoute route,
                         const std::optional<std::string>& value);
void chooseRouteModel(BrowserPreferences& preferences, AIRoute route, const std::optional<std::string>& value,
                      bool onDeviceReady);
void chooseRouteEffort(BrowserPreferences& preferences, AIRoute route,
                       const std::optional<std::string>& value);

// Page summaries' own route.
AIProvider resolvedSummaryProvider(const BrowserPreferences& preferences, bool onDeviceReady);
AISettingsRow summaryProviderRow(const BrowserPreferences& preferences);
// None unless summaries resolve to ChatGPT or Claude; `models` are that provider's.
std::optional<AISettingsRow> summaryModelRow(const BrowserPreferences& preferences,
                                             const std::vector<ChatModel>& models, bool onDeviceReady);
void chooseSummaryProvider(BrowserPreferences& preferences, const std::optional<std::string>& value);

// The AI web search engine: Google, DuckDuckGo or Bing; a stored other engine is still named.
AISettingsRow aiSearchEngineRow(const BrowserPreferences& preferences);

}  // namespace mirl
