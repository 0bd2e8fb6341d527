#pragma once

#include <string_view>
#include <vector>

#include "core/omnibar/Suggestion.h"
#include "core/model/SearchEngine.h"

namespace mirl {

class TopLevelDomains;

// Turning a suggestion service's answer into rows: search rows ("search-") when `searches` is
// set, and when `sites` is set, site rows for Google's navigation results ("remote-site-") and
// English Wikipedia articles ("wikipedia-"). Outside data: a body of the wrong shape gives no
// rows, never an error. Pure; safe on any thread.
namespace RemoteSuggestions {

constexpr std::string_view wikipediaHost = "en.wikipedia.org";
constexpr std::string_view wikipediaRowPrefix = "wikipedia-";
// Entries read from a DuckDuckGo or Wikipedia answer.
constexpr std::size_t listEntryLimit = 5;
// Characters of a suggestion kept in a row's title.
constexpr std::size_t titleLimit = 200;

}  // namespace RemoteSuggestions

std::vector<Suggestion> parseRemoteSuggestions(std::string_view body, SuggestionProvider provider,
                                               bool searches, bool sites, const TopLevelDomains& domains);
// Google's format: [query, suggestions, descriptions, _, {"google:suggesttype": types}].
std::vector<Suggestion> parseSuggestList(std::string_view body, bool searches, bool sites,
                                         const TopLevelDomains& domains);

}  // namespace mirl
