#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Json.h"

namespace mirl {

// The engine whose results page a typed search opens. Stored by its raw value (the case name).
enum class SearchEngine { google, googleAIOverview, bing, duckduckgo, ecosia, yahoo, wikipedia, startpage, custom };

// The service asked for remote suggestions while typing. Stored by its raw value.
enum class SuggestionProvider { google, duckduckgo, wikipedia };

// The model that answers a question in the AI features. Stored by its raw value.
enum class AIProvider { chatgpt, claude, onDevice, privateCloud };

const char* toString(SearchEngine engine);
std::optional<SearchEngine> searchEngineFromString(std::string_view text);
const std::vector<SearchEngine>& allSearchEngines();

const char* toString(SuggestionProvider provider);
std::optional<SuggestionProvider> suggestionProviderFromString(std::string_view text);
const std::vector<SuggestionProvider>& allSuggestionProviders();

const char* toString(AIProvider provider);
std::optional<AIProvider> aiProviderFromString(std::string_view text);
const std::vector<AIProvider>& allAIProviders();

Json toJson(SearchEngine value);
void fromJson(const JsonIn& in, SearchEngine& out);
Json toJson(SuggestionProvider value);
void fromJson(const JsonIn& in, SuggestionProvider& out);
Json toJson(AIProvider value);
void fromJson(const JsonIn& in, AIProvider& out);

}  // namespace mirl
