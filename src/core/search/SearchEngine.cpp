/*
 * Converts three enums to and from their stored text, with one table per enum as the single
 * source: the text lookups, the list of cases and the JSON reader are all handed the same table.
 * The JSON writers go through toString, so they store the text the table pairs with the value. A
 * case added to an enum in the header needs a row here too.
 */
#include "core/search/SearchEngine.h"

namespace mirl {

namespace {

// Changing a string here changes the stored form: a value saved under the old text would no longer
// match any row.
const EnumText<SearchEngine> engineTexts[] = {
    {SearchEngine::google, "google"},         {SearchEngine::googleAIOverview, "googleAIOverview"},
    {SearchEngine::bing, "bing"},             {SearchEngine::duckduckgo, "duckduckgo"},
    {SearchEngine::ecosia, "ecosia"},         {SearchEngine::yahoo, "yahoo"},
    {SearchEngine::wikipedia, "wikipedia"},   {SearchEngine::startpage, "startpage"},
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

}  // namespace

const char* toString(SearchEngine engine) { return enumToText(engineTexts, engine); }
std::optional<SearchEngine> searchEngineFromString(std::string_view text) { return enumFromText(engineTexts, text); }
const std::vector<SearchEngine>& allSearchEngines() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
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

Json toJson(SearchEngine value) { return Json(toString(value)); }
// Handed the table rather than searchEngineFromString(), so what happens to a text without a row
// is decided in fromJsonEnum.
void fromJson(const JsonIn& in, SearchEngine& out) { fromJsonEnum(in, engineTexts, out); }
Json toJson(SuggestionProvider value) { return Json(toString(value)); }
void fromJson(const JsonIn& in, SuggestionProvider& out) { fromJsonEnum(in, suggestionTexts, out); }
Json toJson(AIProvider value) { return Json(toString(value)); }
void fromJson(const JsonIn& in, AIProvider& out) { fromJsonEnum(in, aiTexts, out); }

}  // namespace mirl
