#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

class Url;

// The engine whose results page a typed search opens. Stored by its raw value (the case name).
enum class SearchEngine {
    google,
    googleAIOverview,
    bing,
    duckduckgo,
    ecosia,
    yahoo,
    wikipedia,
    startpage,
    custom
};

// The service asked for remote suggestions while typing. Stored by its raw value.
enum class SuggestionProvider { google, duckduckgo, wikipedia };

// The model that answers a question in the AI features. Stored by its raw value.
enum class AIProvider { chatgpt, claude, onDevice, privateCloud };

const char* toString(SearchEngine engine);
std::optional<SearchEngine> searchEngineFromString(std::string_view text);
const std::vector<SearchEngine>& allSearchEngines();

// The name shown in pickers and in the address bar's search row ("Google", "Custom…").
const char* title(SearchEngine engine);
// The engine's https search template with one "{query}"; for `custom` the user's template,
// an unset one counting as the empty text.
std::string queryTemplate(SearchEngine engine, std::optional<std::string_view> customTemplate);
// The results page of `query` under the engine; none for a blank query or an unusable custom
// template. The custom template is read only by `custom`.
std::optional<Url> searchURL(SearchEngine engine, std::string_view query,
                             std::optional<std::string_view> customTemplate);
// The settings pane's placeholder for the custom template field, and the hint it shows while
// the custom engine's template yields no URL.
constexpr std::string_view customSearchTemplatePlaceholder = "HTTPS search URL with {query}";
constexpr std::string_view customSearchTemplateHint =
    "include one {query} placeholder in the path or query of an HTTPS URL";
// The hint to show under the custom template field, or none: only the custom engine is checked,
// by asking for the results page of "mirl".
std::optional<std::string_view> customSearchTemplateProblem(SearchEngine engine,
                                                            std::optional<std::string_view> customTemplate);

// The engines offered by the default-engine pickers: every case but googleAIOverview.
const std::vector<SearchEngine>& searchEngineChoices();

const char* toString(SuggestionProvider provider);
std::optional<SuggestionProvider> suggestionProviderFromString(std::string_view text);
const std::vector<SuggestionProvider>& allSuggestionProviders();

// The remote-suggestion request for `query`, which the caller has trimmed and bounded.
Url suggestionURL(SuggestionProvider provider, std::string_view query);

const char* toString(AIProvider provider);
std::optional<AIProvider> aiProviderFromString(std::string_view text);
const std::vector<AIProvider>& allAIProviders();

void toJson(JsonWriter& out, SearchEngine value);
void fromJson(const JsonIn& in, SearchEngine& out);
void toJson(JsonWriter& out, SuggestionProvider value);
void fromJson(const JsonIn& in, SuggestionProvider& out);
void toJson(JsonWriter& out, AIProvider value);
void fromJson(const JsonIn& in, AIProvider& out);

}  // namespace mirl
