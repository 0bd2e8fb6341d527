/*
 * Builds the composer's model menu and carries a choice in it back to the preferences and the open
 * chat. chatModelMenuInput gathers a snapshot from the session, and chatModelMenu turns that into
 * entries, a selection and a title without touching the session. The change functions write the
 * preferences and ask for a save first; those that pick a provider or model then set or clear the
 * session's overrides. Model names are kept in the user defaults under one key for each provider.
 */
#include "core/ai/ChatModelChoice.h"

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatSession.h"

namespace mirl {

namespace {

// The result points into `models`, so it holds only while that vector is alive and unchanged. An
// identifier that isn't listed gives null, just as no identifier does.
const ChatModel* findMenuModel(const std::vector<ChatModel>& models, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& model : models)
        if (model.id == *id) return &model;
    return nullptr;
}

void addProviderEntries(ChatModelMenuModel& menu, const ChatModelMenuInput& input, AIProvider provider,
                        const std::vector<ChatModel>& models) {
    const bool current = !input.automatic && input.provider == provider;
    ChatModelMenuEntry entry{ChatModelMenuEntry::Kind::provider,
                             ChatSession::providerLabel(provider),
                             provider,
                             std::nullopt,
                             std::nullopt,
                             false};
    // The provider's own entry stands for its default model.
    if (current && !findMenuModel(models, input.modelID)) menu.selected = menu.entries.size();
    menu.entries.push_back(entry);
    for (const auto& model : models) {
        // The size before the push is the index the new entry gets. With two ChatGPT models,
        // "automatic" is 0, the separator 1, the ChatGPT entry 2, its models 3 and 4, and the
        // Claude entry 5.
        if (current && input.modelID == model.id) menu.selected = menu.entries.size();
        menu.entries.push_back(
            {ChatModelMenuEntry::Kind::model, model.name, provider, model.id, std::nullopt, false});
    }
}

}  // namespace

ChatModelMenuModel chatModelMenu(const ChatModelMenuInput& input) {
    ChatModelMenuModel menu;
    // Index 0 is right only while the automatic entry is pushed first.
    if (input.automatic) menu.selected = 0;
    menu.entries.push_back(
        {ChatModelMenuEntry::Kind::automatic, "automatic", std::nullopt, std::nullopt, std::nullopt, false});
    menu.entries.push_back({});
    addProviderEntries(menu, input, AIProvider::chatgpt, input.chatGPTModels);
    addProviderEntries(menu, input, AIProvider::claude, input.claudeModels);

    const auto& models = input.provider == AIProvider::claude ? input.claudeModels : input.chatGPTModels;
    // Null when the choice is automatic, when no model is chosen and when the list lacks the
    // chosen one. In the last case the title still names the model, by its saved name or else its
    // identifier, but no efforts are shown.
    const ChatModel* model = input.automatic ? nullptr : findMenuModel(models, input.modelID);
    if (input.automatic)
        menu.title = "automatic";
    else if (model)
        menu.title = std::string(ChatSession::providerLabel(input.provider)) + " · " + model->name;
    else if (input.modelID)
        menu.title = std::string(ChatSession::providerLabel(input.provider)) + " · " +
                     input.savedModelName.value_or(*input.modelID);
    else
        menu.title = ChatSession::providerLabel(input.provider);

    // Efforts only where the chosen model offers them; an effort it lacks reads as the default.
    if (model && !model->reasoningEfforts.empty()) {
        // Stays false for no effort and for one the model lacks. With "xhigh" chosen and a model
        // that offers "low" to "high", "default thinking" is checked and the title names no
        // effort. The title reads the optional effort only when this is true, so it is set there.
        bool offered = false;
        for (const auto& effort : model->reasoningEfforts)
            offered = offered || input.reasoningEffort == effort;
        menu.entries.push_back({});
        menu.entries.push_back({ChatModelMenuEntry::Kind::effort, "default thinking", std::nullopt,
                                std::nullopt, std::nullopt, !offered});
        for (const auto& effort : model->reasoningEfforts)
            menu.entries.push_back({ChatModelMenuEntry::Kind::effort, effort + " thinking", std::nullopt,
                                    std::nullopt, effort, input.reasoningEffort == effort});
        if (offered) menu.title += " · " + *input.reasoningEffort;
    }
    return menu;
}

ChatModelMenuInput chatModelMenuInput(const ChatSession& session) {
    const auto& settings = session.settings();
    ChatModelMenuInput input;
    input.provider = session.currentProvider();
    input.modelID = session.chosenModelID();
    if (!input.modelID) input.modelID = settings.accountModelID(input.provider);
    // Tested after the account's model was filled in, so the placeholder is caught from either
    // source. Without a current account the identifier becomes empty, and the title is the
    // provider's label alone.
    if (input.provider == AIProvider::chatgpt && input.modelID == chatGPTDefaultModelPlaceholder) {
        const ChatGPTAccount* account = settings.currentAccount();
        input.modelID = account ? account->defaultModelID() : std::nullopt;
    }
    input.automatic = chatProviderAutomatic(session);
    input.reasoningEffort = settings.selectedReasoningEffort();
    input.chatGPTModels = settings.models(AIProvider::chatgpt);
    input.claudeModels = settings.models(AIProvider::claude);
    // The callback is tested first because an owner's settings may leave it unset.
    if (input.modelID && settings.savedModelName)
        input.savedModelName = settings.savedModelName(input.provider, *input.modelID);
    return input;
}

namespace {

// A few hundred names are far more than any account lists; the bound keeps a key that only
// grows from growing without end.
constexpr std::size_t rememberedModelNames = 300;

std::string modelNamesKey(AIProvider provider) {
    return provider == AIProvider::claude ? "mirl.ai.modelNames.claude" : "mirl.ai.modelNames.chatgpt";
}

}  // namespace

void rememberChatModelNames(UserDefaults& defaults, AIProvider provider,
                            const std::vector<ChatModel>& models) {
    if (models.empty()) return;
    const std::string key = modelNamesKey(provider);
    JsonValue::Object names;
    // The first name added for an identifier wins, so a renamed model takes its new name when the
    // fresh list goes in before the stored one. Past the bound, further names are dropped: 298
    // fresh names leave room for two stored ones.
    auto add = [&names](const std::string& id, const std::string& name) {
        if (names.size() >= rememberedModelNames) return;
        for (const auto& member : names)
            if (member.first == id) return;
        names.emplace_back(id, name);
    };
    // The newest list first, then the names other connections listed before.
    for (const auto& model : models) add(model.id, model.name);
    if (auto stored = defaults.value(key); stored && stored->isObject())
        for (const auto& [id, name] : stored->asObject())
            if (name.isString()) add(id, name.asString());
    JsonValue value = JsonValue::object(std::move(names));
    if (defaults.value(key) != value) defaults.set(key, std::move(value));
}

std::optional<std::string> rememberedChatModelName(const UserDefaults& defaults, AIProvider provider,
                                                   const std::string& modelID) {
    auto stored = defaults.value(modelNamesKey(provider));
    if (!stored) return std::nullopt;
    const std::string* name = stringMember(*stored, modelID);
    // An empty stored name counts as none, so a caller can fall back to the identifier instead of
    // showing a blank.
    if (!name || name->empty()) return std::nullopt;
    return *name;
}

bool chatProviderAutomatic(const ChatSession& session) {
    return !session.providerOverride.get() && !session.settings().selectedProvider();
}

namespace {

// One preference change, written as a whole record so its change handling runs.
void writeChoice(const ChatChoiceStore& store, const std::function<void(BrowserPreferences&)>& change) {
    // Each call reads the preferences again, so a second change builds on what the first one
    // stored and doesn't overwrite it with an older copy.
    BrowserPreferences preferences = store.preferences();
    change(preferences);
    store.setPreferences(std::move(preferences));
}

void chooseForChat(ChatSession& session, AIProvider provider, std::optional<std::string> modelID) {
    // A running answer keeps the choices it started with.
    if (session.searching.get()) return;
    // Sent before the fields change, so an observer that reads the session during this call still
    // sees the old choices.
    session.objectWillChange.emit();
    session.providerOverride = provider;
    // The account override is dropped even when the provider stays the same. An empty `modelID`
    // clears the model override as well.
    session.hasAccountOverride = false;
    session.accountOverride.reset();
    session.modelOverride = std::move(modelID);
}

}  // namespace

// The preferences are written and saved even while an answer runs; only the open chat is then left
// as it was. The old model is cleared because it was chosen for another provider's list.
void changeChatProvider(const ChatChoiceStore& store, ChatSession& session, AIProvider provider) {
    writeChoice(store, [&](BrowserPreferences& p) { p.quickSearchProvider = provider; });
    writeChoice(store, [](BrowserPreferences& p) { p.quickSearchModelID.reset(); });
    store.scheduleSave();
    chooseForChat(session, provider, std::nullopt);
}

void useAutomaticChatProvider(const ChatChoiceStore& store, ChatSession& session) {
    writeChoice(store, [](BrowserPreferences& p) { p.quickSearchProvider.reset(); });
    writeChoice(store, [](BrowserPreferences& p) { p.quickSearchModelID.reset(); });
    store.scheduleSave();
    session.clearOverrides();
}

void changeChatModel(const ChatChoiceStore& store, ChatSession& session, AIProvider provider,
                     const std::string& modelID) {
    // The provider is written before the model, so the identifier is stored last and stands even
    // if handling the provider change touches the model.
    writeChoice(store, [&](BrowserPreferences& p) { p.quickSearchProvider = provider; });
    writeChoice(store, [&](BrowserPreferences& p) { p.quickSearchModelID = modelID; });
    store.scheduleSave();
    chooseForChat(session, provider, modelID);
}

// Takes no session: chatModelMenuInput reads the effort through the settings and not from an
// override. An empty `effort` is the "default thinking" choice.
void changeChatReasoningEffort(const ChatChoiceStore& store, const std::optional<std::string>& effort) {
    writeChoice(store, [&](BrowserPreferences& p) { p.quickSearchReasoningEffort = effort; });
    store.scheduleSave();
}

}  // namespace mirl
