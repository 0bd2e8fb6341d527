// The AI's web evidence texts on hostile input: a page text cut to an excerpt for a question
// (the first line), and an answer's "[n]" markers cited against three sources.
#include "FuzzSupport.h"
#include "core/ai/WebSearchService.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::lineAndRest(fuzz::text(data, size));
    std::size_t limit = input.line.size() * 37 % 3000;
    std::string cut = excerpt(input.rest, input.line, limit);
    fuzz::require(characterCount(cut) <= limit);
    std::vector<WebSearchResult> sources = {{"https://a.example/", "A", "", false},
                                            {"https://b.example/", "B", "", false},
                                            {"https://c.example/", "C", "", false}};
    std::int64_t scalars = 0;
    for (std::size_t i = 0; i < input.rest.size();) {
        nextScalar(input.rest, i);
        ++scalars;
    }
    std::int64_t previous = -1;
    for (const auto& citation : webCitations(input.rest, sources)) {
        fuzz::require(citation.start > previous && citation.start < citation.end && citation.end <= scalars);
        previous = citation.start;
    }
    searchQuery(input.line, {std::string(input.rest)});
    return 0;
}
