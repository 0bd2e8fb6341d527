#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatProviders.h"
#include "core/ai/WebSearchService.h"
#include "core/model/SearchEngine.h"

namespace mirl {

class PublicPageFetch;

// A search engine's public results page, read off-screen for one query.
class WebSearchResultsPage {
public:
    virtual ~WebSearchResultsPage() = default;
    // Up to eight results of the engine's results page, in page order; fails with
    // ChatGPTFailure(webSearchLoadFailure) when the page gives none in time.
    virtual ChatCancel loadResults(const std::string& query, SearchEngine engine,
                                   ChatCompletion<std::vector<WebSearchResult>> done) = 0;
};

// How a results page is waited for: a poll every 100 ms; a page still loading, or loaded without
// results, is given up at the 60th poll; a loaded page without results gets 20 polls before its
// body is checked, and an empty body ends the wait at once.
class WebSearchPolling {
public:
    static constexpr auto interval = std::chrono::milliseconds(100);
    static constexpr int limit = 60;
    static constexpr int bodyCheckFrom = 20;

    enum class Next { wait, checkBody, giveUp };

    explicit WebSearchPolling(int pollLimit = limit) : limit_(pollLimit) {}
    // The view is still loading.
    Next loading();
    // The page has loaded and shows no results yet.
    Next noResults();
    // After checkBody: whether the page's body shows no text.
    Next bodyChecked(bool empty);
    int count() const { return count_; }

private:
    int limit_;
    int count_ = 0;
};

// The rows that the results script answered with (JSON text): a list of objects whose "url",
// "title" and "excerpt" are strings. Anything else reads as no rows; never fails.
std::vector<WebSearchRow> webSearchRowsFromJSON(std::string_view json);

// The program's web tools: the search reads the chosen engine's results page and keeps what the
// model may use; a page is read through the public-page fetch.
class WebSearchTools final : public ChatWebTools {
public:
    WebSearchTools(WebSearchResultsPage& results, PublicPageFetch& pages,
                   std::function<SearchEngine()> engine);

    ChatCancel search(const std::string& query, bool fetchPages,
                      ChatCompletion<std::vector<WebSearchResult>> done) override;
    ChatCancel readPage(const std::string& url, ChatCompletion<std::string> done) override;

private:
    WebSearchResultsPage& results_;
    PublicPageFetch& pages_;
    std::function<SearchEngine()> engine_;
};

}  // namespace mirl
