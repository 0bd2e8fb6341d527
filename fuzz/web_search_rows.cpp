// The rows a search engine's results page answers the results script with, as the search
// turns them into results: at most eight, public http(s) addresses once each, titles and
// snippets cut.
#include <set>

#include "FuzzSupport.h"
#include "core/ai/WebSearchTools.h"
#include "core/base/UnicodeText.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto results = webSearchResults(webSearchRowsFromJSON(fuzz::text(data, size)));
    fuzz::require(results.size() <= 8);
    std::set<std::string> seen;
    for (const auto& result : results) {
        fuzz::require(seen.insert(result.url).second);
        fuzz::require(result.url.starts_with("https://") || result.url.starts_with("http://"));
        fuzz::require(!result.title.empty() && characterCount(result.title) <= 160);
        fuzz::require(!result.excerpt.empty() && characterCount(result.excerpt) <= 1200);
    }
    return 0;
}
