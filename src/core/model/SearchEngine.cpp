/*
 * Holds the fixed tables behind the search engines, suggestion services and AI providers, and
 * builds request addresses from them. A typed search goes from the engine's row, or the user's own
 * template, to SearchRedirect::expandTemplate, which does the checking and the encoding.
 * Suggestion requests skip that path and are put together here from fixed addresses. The text
 * tables serve conversion in both directions, the lists of cases and the JSON form, so a new enum
 * case needs a row in its table.
 */
#include "core/model/SearchEngine.h"

#include "core/base/Json.h"
#include "core/base/Url.h"
#include "core/model/SearchRedirect.h"

namespace mirl {

namespace {

// These texts are what gets stored. Changing one makes values saved under the old text unknown,
// while reordering the enum does no harm.
const EnumText<SearchEngine> engineTexts[] = {
    {SearchEngine::google, "google"},       {SearchEngine::googleAIOverview, "googleAIOverview"},
    {SearchEngine::bing, "bing"},           {SearchEngine::duckduckgo, "duckduckgo"},
    {SearchEngine::ecosia, "ecosia"},       {SearchEngine::yahoo, "yahoo"},
    {SearchEngine::wikipedia, "wikipedia"}, {SearchEngine::startpage, "startpage"},
    {SearchEngine::custom, "custom"},
};

const EnumText<SuggestionProvider> suggestionTexts[] = {
    {SuggestionProvider::google, "google"},
    {SuggestionProvider::duckduckgo, "duckduckgo"},
    {SuggestionProvider::wikipedia, "wikipedia"},
};

const EnumText<AIProvider> aiTexts[] = {
    {AIProvider::chatgpt, "chatgpt"},
    {AIProvider::claude, "claude"},
    {AIProvider::onDevice, "onDevice"},
    {AIProvider::privateCloud, "privateCloud"},
};

struct EngineInfo {
    SearchEngine engine;
    const char* title;
    const char* queryTemplate;
};

// Two rows are special: googleAIOverview shares Google's template, and the empty template of
// `custom` is not used for a search, because queryTemplate and searchURL turn to the user's
// template before they look here.
const EngineInfo engineInfo[] = {
    {SearchEngine::google, "Google", "https://www.google.com/search?q={query}"},
    {SearchEngine::googleAIOverview, "Google AI Overview", "https://www.google.com/search?q={query}"},
    {SearchEngine::bing, "Bing", "https://www.bing.com/search?q={query}"},
    {SearchEngine::duckduckgo, "DuckDuckGo", "https://duckduckgo.com/?q={query}"},
    {SearchEngine::ecosia, "Ecosia", "https://www.ecosia.org/search?q={query}"},
    {SearchEngine::yahoo, "Yahoo", "https://search.yahoo.com/search?p={query}"},
    {SearchEngine::wikipedia, "Wikipedia", "https://en.wikipedia.org/w/index.php?search={query}"},
    {SearchEngine::startpage, "Startpage", "https://www.startpage.com/sp/search?query={query}"},
    {SearchEngine::custom, "Custom\u2026", ""},
};

const EngineInfo& info(SearchEngine engine) {
    for (const auto& entry : engineInfo)
        if (entry.engine == engine) return entry;
    // An engine without a row gets the first one, so Google has to stay at the top for this to
    // remain the fallback.
    return engineInfo[0];
}

}  // namespace

const char* title(SearchEngine engine) { return info(engine).title; }

// Returns the template as it stands, neither trimmed nor checked; expandTemplate does both when a
// search is made.
std::string queryTemplate(SearchEngine engine, std::optional<std::string_view> customTemplate) {
    if (engine == SearchEngine::custom) return std::string(customTemplate.value_or(""));
    return info(engine).queryTemplate;
}

std::optional<Url> searchURL(SearchEngine engine, std::string_view query,
                             std::optional<std::string_view> customTemplate) {
    // An unset custom template becomes the empty text, which has no placeholder, so expandTemplate
    // answers with none.
    if (engine == SearchEngine::custom)
        return SearchRedirect::expandTemplate(customTemplate.value_or(""), query);
    return SearchRedirect::expandTemplate(info(engine).queryTemplate, query);
}

std::optional<std::string_view> customSearchTemplateProblem(SearchEngine engine,
                                                            std::optional<std::string_view> customTemplate) {
    // The probe word is not blank, so a missing URL can only be the template's doing. The other
    // engines pass without a look at the template.
    if (engine != SearchEngine::custom || searchURL(engine, "mirl", customTemplate)) return std::nullopt;
    return customSearchTemplateHint;
}

const std::vector<SearchEngine>& searchEngineChoices() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The copy leaves the shared list of allSearchEngines untouched.
    static const std::vector<SearchEngine> choices = [] {
        std::vector<SearchEngine> all = allSearchEngines();
        std::erase(all, SearchEngine::googleAIOverview);
        return all;
    }();
    return choices;
}

Url suggestionURL(SuggestionProvider provider, std::string_view query) {
    // Encoded before it is joined in, because two of the addresses continue with further
    // parameters after the query.
    std::string encoded = percentEncodeQueryItem(query);
    std::string text;
    switch (provider) {
        case SuggestionProvider::google:
            text = "https://www.google.com/complete/search?client=chrome&q=" + encoded;
            break;
        case SuggestionProvider::duckduckgo:
            text = "https://duckduckgo.com/ac/?q=" + encoded + "&type=list";
            break;
        case SuggestionProvider::wikipedia:
            text = "https://en.wikipedia.org/w/api.php?action=opensearch&search=" + encoded +
                   "&limit=5&format=json";
            break;
    }
    // The query is encoded, so the text is always a valid URL.
    return Url::parse(text).value();
}

const char* toString(SearchEngine engine) { return enumToText(engineTexts, engine); }
std::optional<SearchEngine> searchEngineFromString(std::string_view text) {
    return enumFromText(engineTexts, text);
}
const std::vector<SearchEngine>& allSearchEngines() {
    static const auto all = enumCases(engineTexts);
    return all;
}

const char* toString(SuggestionProvider provider) { return enumToText(suggestionTexts, provider); }
std::optional<SuggestionProvider> suggestionProviderFromString(std::string_view text) {
    return enumFromText(suggestionTexts, text);
}
const std::vector<SuggestionProvider>& allSuggestionProviders() {
    static const auto all = enumCases(suggestionTexts);
    return all;
}

const char* toString(AIProvider provider) { return enumToText(aiTexts, provider); }
std::optional<AIProvider> aiProviderFromString(std::string_view text) { return enumFromText(aiTexts, text); }
const std::vector<AIProvider>& allAIProviders() {
    static const auto all = enumCases(aiTexts);
    return all;
}

// Written as text rather than as a number; fromJson looks the text up in the same table that
// toString reads.
void toJson(JsonWriter& out, SearchEngine value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, SearchEngine& out) { fromJsonEnum(in, engineTexts, out); }
void toJson(JsonWriter& out, SuggestionProvider value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, SuggestionProvider& out) { fromJsonEnum(in, suggestionTexts, out); }
void toJson(JsonWriter& out, AIProvider value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, AIProvider& out) { fromJsonEnum(in, aiTexts, out); }

}  // namespace mirl
