/*
 * Turns the stored AI choices of a route into settings rows, and writes a chosen entry back into
 * the preferences. routeFields maps a route to its provider, model and effort fields, so the row
 * builder and the choose functions share one path for the three routes. An unset provider falls
 * back from a task route to the default route, then to an automatic pick. aiRouteRows resolves the
 * provider first, because the provider decides whether there is a model row, and the model in
 * effect decides whether there is an effort row. Page summaries have their own fields and don't
 * fall back to the default route.
 */
#include "core/ai/AIRouteSettings.h"

namespace mirl {

namespace {

// Points into a BrowserPreferences object, so it must not outlive that object; a write through a
// pointer changes the preferences directly.
struct AIRouteFields {
    std::optional<AIProvider>* provider;
    std::optional<std::string>* model;
    std::optional<std::string>* effort;
};

AIRouteFields routeFields(BrowserPreferences& p, AIRoute route) {
    switch (route) {
        case AIRoute::defaults:
            return {&p.defaultAIProvider, &p.defaultAIModelID, &p.defaultAIReasoningEffort};
        case AIRoute::quickSearch:
            return {&p.quickSearchProvider, &p.quickSearchModelID, &p.quickSearchReasoningEffort};
        case AIRoute::sideChat:
            break;
    }
    return {&p.aiProvider, &p.sideChatModelID, &p.sideChatReasoningEffort};
}

// The cast lets read-only callers share the mapping above. They must not write through the result,
// since the preferences they passed are const.
AIRouteFields routeFields(const BrowserPreferences& p, AIRoute route) {
    return routeFields(const_cast<BrowserPreferences&>(p), route);
}

const char* routeProviderRowTitle(AIRoute route) {
    switch (route) {
        case AIRoute::defaults:
            return "default provider";
        case AIRoute::quickSearch:
            return "quick search provider";
        case AIRoute::sideChat:
            break;
    }
    return "side chat provider";
}

// Returns a pointer into `models`, valid only while that vector stays alive and unchanged; null
// for an unset id and for one that isn't listed.
const ChatModel* listedRouteModel(const std::vector<ChatModel>& models,
                                  const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& model : models)
        if (model.id == *id) return &model;
    return nullptr;
}

// A model menu: the unset entry, a stored id that is no longer listed, then the listed models.
AISettingsRow routeModelRow(std::string title, const std::optional<std::string>& stored,
                            const std::vector<ChatModel>& models, const std::string& unsetText) {
    AISettingsRow row{std::move(title), unsetText, {{unsetText, std::nullopt}}};
    if (stored) {
        const ChatModel* model = listedRouteModel(models, stored);
        row.value = model ? model->name : *stored + " · unavailable";
        // A stored id that is gone keeps an entry of its own, so the current value is still in the
        // menu. With "m9" stored and only "m1" listed, the choices are the unset entry, "m9 ·
        // unavailable", then m1.
        if (!model) row.choices.push_back({*stored + " · unavailable", *stored});
    }
    for (const auto& model : models) row.choices.push_back({model.name, model.id});
    return row;
}

AIProvider automaticRouteProvider(bool onDeviceReady) {
    return onDeviceReady ? AIProvider::onDevice : AIProvider::chatgpt;
}

}  // namespace

std::string aiProviderName(AIProvider provider) {
    switch (provider) {
        case AIProvider::chatgpt:
            return "ChatGPT";
        case AIProvider::claude:
            return "Claude";
        case AIProvider::onDevice:
            return "on-device model";
        case AIProvider::privateCloud:
            return "private cloud model";
    }
    return "ChatGPT";
}

AIProvider resolvedProvider(const BrowserPreferences& preferences, AIRoute route, bool onDeviceReady) {
    // A stored provider wins even when it is the on-device one and that isn't ready; readiness
    // counts only in the automatic pick.
    if (auto stored = *routeFields(preferences, route).provider) return *stored;
    if (route != AIRoute::defaults && preferences.defaultAIProvider) return *preferences.defaultAIProvider;
    return automaticRouteProvider(onDeviceReady);
}

AIRouteRows aiRouteRows(const BrowserPreferences& preferences, AIRoute route, const AIRouteContext& context) {
    AIRouteFields route_ = routeFields(preferences, route);
    const bool isDefault = route == AIRoute::defaults;
    AIRouteRows rows;

    std::string unsetProvider = isDefault ? "automatic · prefer on-device" : "use default";
    rows.provider.title = routeProviderRowTitle(route);
    rows.provider.value = *route_.provider ? aiProviderName(**route_.provider) : unsetProvider;
    rows.provider.choices = {{unsetProvider, std::nullopt}, {"ChatGPT", "chatgpt"}, {"Claude", "claude"}};
    // When the on-device model isn't ready it can't be picked, but the row's value still names it
    // if it is stored.
    if (context.onDeviceReady)
        rows.provider.choices.push_back({aiProviderName(AIProvider::onDevice), "onDevice"});

    AIProvider provider = resolvedProvider(preferences, route, context.onDeviceReady);
    // The other providers have no model to choose, so the model and effort rows stay empty.
    if (provider != AIProvider::chatgpt && provider != AIProvider::claude) return rows;
    AIProvider defaultProvider = resolvedProvider(preferences, AIRoute::defaults, context.onDeviceReady);
    const auto& models = provider == AIProvider::claude ? context.claudeModels : context.chatGPTModels;
    // A task route can take over the default route's model only when both resolve to the same
    // provider, since a model belongs to one provider. With quick search on Claude and the default
    // on ChatGPT, the unset entry reads "account default".
    std::string unsetModel =
        isDefault || provider != defaultProvider ? "account default" : "use default model";
    rows.model = routeModelRow("model", *route_.model, models, unsetModel);

    if (provider != AIProvider::chatgpt) return rows;
    // Finds the model that would answer, to know which efforts to list: the route's own, then the
    // default route's if that is on ChatGPT too, then the account's selected one. A side chat with
    // no model and a default of "m1" lists the efforts of m1.
    std::optional<std::string> effective = *route_.model;
    if (!effective && !isDefault && defaultProvider == AIProvider::chatgpt)
        effective = preferences.defaultAIModelID;
    if (!effective) effective = context.chatGPTSelectedModelID;
    const ChatModel* model = listedRouteModel(context.chatGPTModels, effective);
    if (!model || model->reasoningEfforts.empty()) return rows;
    std::string unsetEffort = isDefault ? "model default" : "use default effort";
    AISettingsRow effort{"thinking effort", unsetEffort, {{unsetEffort, std::nullopt}}};
    // On a task route, unset already means the default route's effort, so asking for the model's
    // own default needs a stored value of its own.
    if (!isDefault) effort.choices.push_back({"model default", "model-default"});
    for (const auto& name : model->reasoningEfforts) effort.choices.push_back({name, name});
    if (const auto& stored = *route_.effort)
        effort.value = *stored == "model-default" ? "model default" : *stored;
    rows.effort = std::move(effort);
    return rows;
}

void chooseRouteProvider(BrowserPreferences& preferences, AIRoute route,
                         const std::optional<std::string>& value) {
    AIRouteFields route_ = routeFields(preferences, route);
    *route_.provider = value ? aiProviderFromString(*value) : std::nullopt;
    // A model id and an effort belong to the provider they were chosen under, so both are dropped
    // with each provider choice, even when the same provider is picked again.
    route_.model->reset();
    route_.effort->reset();
}

// Picking a model on a task route also stores the provider in effect. If side chat follows a
// Claude default and a Claude model is picked, Claude is stored for side chat, and a later change
// of the default can't pair that model with another provider. Going back to the unset model leaves
// the stored provider as it is.
void chooseRouteModel(BrowserPreferences& preferences, AIRoute route, const std::optional<std::string>& value,
                      bool onDeviceReady) {
    AIRouteFields route_ = routeFields(preferences, route);
    *route_.model = value;
    // A task route that picks a model holds on to the provider the model belongs to.
    if (route != AIRoute::defaults && value)
        *route_.provider = resolvedProvider(preferences, route, onDeviceReady);
}

void chooseRouteEffort(BrowserPreferences& preferences, AIRoute route,
                       const std::optional<std::string>& value) {
    *routeFields(preferences, route).effort = value;
}

AIProvider resolvedSummaryProvider(const BrowserPreferences& preferences, bool onDeviceReady) {
    return preferences.summaryProvider.value_or(automaticRouteProvider(onDeviceReady));
}

// Takes no readiness flag, so unlike the route rows it lists the on-device entry whether or not
// that model can answer.
AISettingsRow summaryProviderRow(const BrowserPreferences& preferences) {
    const std::string automatic = "automatic · on-device or Zadu";
    AISettingsRow row{"summary provider",
                      preferences.summaryProvider ? aiProviderName(*preferences.summaryProvider) : automatic,
                      {{automatic, std::nullopt},
                       {aiProviderName(AIProvider::onDevice), "onDevice"},
                       {"ChatGPT", "chatgpt"},
                       {"Claude", "claude"}}};
    return row;
}

std::optional<AISettingsRow> summaryModelRow(const BrowserPreferences& preferences,
                                             const std::vector<ChatModel>& models, bool onDeviceReady) {
    AIProvider provider = resolvedSummaryProvider(preferences, onDeviceReady);
    if (provider != AIProvider::chatgpt && provider != AIProvider::claude) return std::nullopt;
    return routeModelRow("summary model", preferences.summaryModelID, models,
                         provider == AIProvider::claude ? "default Claude model" : "Zadu (default)");
}

void chooseSummaryProvider(BrowserPreferences& preferences, const std::optional<std::string>& value) {
    preferences.summaryProvider = value ? aiProviderFromString(*value) : std::nullopt;
    // The stored id belongs to the provider being replaced.
    preferences.summaryModelID.reset();
}

// Unset shows as Google and has no entry of its own. A stored engine outside the three choices is
// named in the value without being added to the menu.
AISettingsRow aiSearchEngineRow(const BrowserPreferences& preferences) {
    SearchEngine engine = preferences.aiSearchEngine.value_or(SearchEngine::google);
    return {"AI web search engine",
            title(engine),
            {{"Google", "google"}, {"DuckDuckGo", "duckduckgo"}, {"Bing", "bing"}}};
}

}  // namespace mirl
