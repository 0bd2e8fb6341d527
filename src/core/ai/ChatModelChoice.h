#pragma once

// The composer's model menu: what it lists and shows, and what a choice in it changes. The
// menu's choices are the page's quick-search preferences; a choice made while no answer runs
// applies to the open chat at once.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatModel.h"
#include "core/base/UserDefaults.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/SearchEngine.h"

namespace mirl {

class ChatSession;

struct ChatModelMenuEntry {
    enum class Kind { automatic, provider, model, effort, separator };
    Kind kind = Kind::separator;
    std::string title;
    std::optional<AIProvider> provider;
    std::optional<std::string> modelID;
    // For an effort entry: the effort, none for the model's default.
    std::optional<std::string> effort;
    bool checked = false;
};

struct ChatModelMenuInput {
    AIProvider provider = AIProvider::chatgpt;
    std::optional<std::string> modelID;
    bool automatic = false;
    std::optional<std::string> reasoningEffort;
    std::vector<ChatModel> chatGPTModels;
    std::vector<ChatModel> claudeModels;
    // The chosen model's name as last listed, for the title while no list has arrived.
    std::optional<std::string> savedModelName;
};

struct ChatModelMenuModel {
    std::vector<ChatModelMenuEntry> entries;
    // The entry of the chosen provider or model.
    std::optional<std::size_t> selected;
    // "automatic", or the provider and model, and the effort when the model offers efforts.
    std::string title;
};

ChatModelMenuModel chatModelMenu(const ChatModelMenuInput& input);
// What a chat's menu shows now: the chat's choices, else its owner's and the account's; the
// account's default stands for itself.
ChatModelMenuInput chatModelMenuInput(const ChatSession& session);

// The names of the models a provider's connections listed, kept across launches so the menu
// can name a saved choice before the list is fetched again.
void rememberChatModelNames(UserDefaults& defaults, AIProvider provider,
                            const std::vector<ChatModel>& models);
std::optional<std::string> rememberedChatModelName(const UserDefaults& defaults, AIProvider provider,
                                                   const std::string& modelID);

// Where the menu's choices are kept: the application's preferences, replaced as a whole, and
// the window's save.
struct ChatChoiceStore {
    std::function<BrowserPreferences()> preferences;
    std::function<void(BrowserPreferences)> setPreferences;
    std::function<void()> scheduleSave;
};

// Automatic: neither the chat nor its owner's settings name a provider.
bool chatProviderAutomatic(const ChatSession& session);
void changeChatProvider(const ChatChoiceStore& store, ChatSession& session, AIProvider provider);
void useAutomaticChatProvider(const ChatChoiceStore& store, ChatSession& session);
void changeChatModel(const ChatChoiceStore& store, ChatSession& session, AIProvider provider,
                     const std::string& modelID);
void changeChatReasoningEffort(const ChatChoiceStore& store, const std::optional<std::string>& effort);

}  // namespace mirl
