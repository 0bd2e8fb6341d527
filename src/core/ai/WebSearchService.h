#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatRecords.h"
#include "core/base/Url.h"
#include "core/model/SearchEngine.h"

namespace mirl {

// Text operations around the AI's web evidence; pure, safe on any thread.

// The web query for a chat question: a follow-up that refers back with a pronoun gets the
// last 300 characters of the previous question in front; a question about this browser is
// aimed at the browser's own sites.
std::string searchQuery(std::string_view question, const std::vector<std::string>& previousQuestions);

// Whether a question is about this browser rather than the word's everyday sense.
bool isAboutMirl(std::string_view question);

inline constexpr const char* webSearchLoadFailure =
    "web search couldn’t load results. try again or open this question in your search engine.";
inline constexpr const char* webSearchNoSnippets =
    "web search found no usable public snippets. try a more specific query.";

// The results page the AI's web search reads for a query: DuckDuckGo's HTML-only page, else the
// engine's own search address; none when the engine makes none.
std::optional<Url> webSearchResultsAddress(SearchEngine engine, std::string_view query);
// The hosts whose https pages the off-screen results view may load.
const std::vector<std::string>& webSearchResultHosts();

// One row the results script read off the page.
struct WebSearchRow {
    std::string url;
    std::string title;
    std::string excerpt;
};
// Up to eight results of a page's rows: public http(s) addresses once each, with a title and a
// snippet, cut to 160 and 1200 characters.
std::vector<WebSearchResult> webSearchResults(const std::vector<WebSearchRow>& rows);
// What the search hands the model: at most two results per host and six in all, only those on
// public https addresses with a snippet. Throws ChatGPTFailure when none is left.
std::vector<WebSearchResult> usableSearchResults(const std::vector<WebSearchResult>& results);

// A page text cut to at most `limit` characters: its first three lines, then the lines that
// name most of the question's words, earlier lines first among equals.
std::string excerpt(std::string_view text, std::string_view question, std::size_t limit);

// The "[n]" markers of an answer that name one of the sources (numbered from 1), as cited
// ranges counted in Unicode scalars.
std::vector<ChatGPTCitation> webCitations(std::string_view answer,
                                          const std::vector<WebSearchResult>& sources);

}  // namespace mirl
