/*
 * Builds the callbacks through which a chat session reads its owner's choices. ownerSettings does
 * the shared work for the page and the side chat, given the preference fields each one uses, and
 * withProviderStates wraps three callbacks of finished settings so that Claude's state comes from
 * its connection. Nothing is read while the settings are built: the callbacks ask their source at
 * each call, so a later change shows at the next one.
 */
#include "core/ai/ChatOwnerSettings.h"

namespace mirl {

namespace {

// Automatic, as the owners see it: no on-device model is ever available here.
constexpr AIProvider automatic = AIProvider::chatgpt;

// The fields an owner reads its choices from.
struct OwnerFields {
    // The callers fill these fields by position. The last three share one type, so a swapped pair
    // would still compile and read the wrong preference.
    std::optional<AIProvider> BrowserPreferences::*provider;
    std::optional<std::string> BrowserPreferences::*accountID;
    std::optional<std::string> BrowserPreferences::*modelID;
    std::optional<std::string> BrowserPreferences::*reasoningEffort;
};

ChatSessionSettings ownerSettings(PreferencesSource preferences, OwnerFields fields) {
    ChatSessionSettings settings;
    // Captures copies, since the callback outlives this function's parameters.
    settings.selectedProvider = [preferences, fields]() -> std::optional<AIProvider> {
        const BrowserPreferences* p = preferences();
        if (!p) return std::nullopt;
        return p->*fields.provider ? p->*fields.provider : p->defaultAIProvider;
    };
    settings.selectedAccountID = [preferences, fields]() -> std::optional<std::string> {
        const BrowserPreferences* p = preferences();
        // Unlike the provider, model and effort, the account has no general default to fall back
        // to.
        return p ? p->*fields.accountID : std::nullopt;
    };
    settings.selectedModelID = [preferences, fields]() -> std::optional<std::string> {
        const BrowserPreferences* p = preferences();
        if (!p) return std::nullopt;
        if (p->*fields.modelID) return p->*fields.modelID;
        // The default model belongs to the default provider only.
        AIProvider own = (p->*fields.provider).value_or(p->defaultAIProvider.value_or(automatic));
        // With Claude and a model as the defaults, an owner set to ChatGPT without a model gets
        // none, while an owner without a provider gets the default model. A default provider that
        // isn't set counts as ChatGPT on both sides.
        if (own == p->defaultAIProvider.value_or(automatic)) return p->defaultAIModelID;
        return std::nullopt;
    };
    settings.selectedReasoningEffort = [preferences, fields]() -> std::optional<std::string> {
        const BrowserPreferences* p = preferences();
        if (!p) return std::nullopt;
        return p->*fields.reasoningEffort ? p->*fields.reasoningEffort : p->defaultAIReasoningEffort;
    };
    settings.enabled = [preferences] {
        const BrowserPreferences* p = preferences();
        return p && p->effectiveAiFeaturesEnabled();
    };
    return settings;
}

}  // namespace

ChatSessionSettings pageChatSettings(PreferencesSource preferences) {
    return ownerSettings(std::move(preferences),
                         {&BrowserPreferences::quickSearchProvider, &BrowserPreferences::quickSearchAccountID,
                          &BrowserPreferences::quickSearchModelID, &BrowserPreferences::quickSearchReasoningEffort});
}

ChatSessionSettings sideChatSettings(PreferencesSource preferences, std::function<bool()> sideChatUsable) {
    ChatSessionSettings settings =
        ownerSettings(preferences, {&BrowserPreferences::aiProvider, &BrowserPreferences::sideChatAccountID,
                                    &BrowserPreferences::sideChatModelID, &BrowserPreferences::sideChatReasoningEffort});
    // Replaces the callback ownerSettings made, so the test of the AI features has to be repeated
    // here. `sideChatUsable` is asked only once that test has passed.
    settings.enabled = [preferences, sideChatUsable = std::move(sideChatUsable)] {
        const BrowserPreferences* p = preferences();
        return p && p->effectiveAiFeaturesEnabled() && sideChatUsable();
    };
    return settings;
}

ChatSessionSettings withProviderStates(ChatSessionSettings settings, ProvidersSource providers) {
    // The earlier callback is copied into `others` before the assignment replaces it. It must be
    // callable, as providers other than Claude are passed on to it.
    settings.providerReady = [providers, others = settings.providerReady](
                                 AIProvider provider, const std::optional<std::string>& accountID) {
        if (provider != AIProvider::claude) return others(provider, accountID);
        ClaudeAnswering* claude = providers().claude;
        return claude && claude->isConnected();
    };
    settings.models = [providers, others = settings.models](AIProvider provider) {
        if (provider != AIProvider::claude) return others(provider);
        // Looked up at each call and not kept, so a replaced connection is picked up. Without one,
        // Claude is not ready, lists no models and has no chosen model.
        ClaudeAnswering* claude = providers().claude;
        return claude ? claude->listedModels() : std::vector<ChatModel>();
    };
    settings.accountModelID = [providers, others = settings.accountModelID](AIProvider provider) {
        if (provider != AIProvider::claude) return others(provider);
        ClaudeAnswering* claude = providers().claude;
        return claude ? claude->chosenModelID() : std::nullopt;
    };
    return settings;
}

}  // namespace mirl
