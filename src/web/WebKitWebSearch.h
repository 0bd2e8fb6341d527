#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/WebSearchTools.h"
#include "core/base/MainQueue.h"

namespace mirl {

class Url;

// Where the results pages are: the address of a query's page and the hosts the view may load.
// The program uses engines(); tests serve engine-shaped pages on a loopback host instead.
struct WebSearchSite {
    std::function<std::optional<Url>(SearchEngine, std::string_view query)> address;
    std::vector<std::string> hosts;
    // Runs on each view's own session before it loads (tests trust their certificate there).
    std::function<void(WebKitNetworkSession*)> prepareSession;

    // The engines' own results pages on their public hosts.
    static WebSearchSite engines();
};

// Reads a results page in an off-screen view of its own per search, polling on the queue's
// clock until the results script finds rows or the page is given up.
class WebKitWebSearch final : public WebSearchResultsPage {
public:
    explicit WebKitWebSearch(MainQueue& queue, WebSearchSite site = WebSearchSite::engines(),
                             int pollLimit = WebSearchPolling::limit)
        : queue_(queue), site_(std::move(site)), pollLimit_(pollLimit) {}

    ChatCancel loadResults(const std::string& query, SearchEngine engine,
                           ChatCompletion<std::vector<WebSearchResult>> done) override;

private:
    MainQueue& queue_;
    WebSearchSite site_;
    int pollLimit_;
};

}  // namespace mirl
