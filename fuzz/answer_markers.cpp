// A model's answer text, as the chat reads its markers and its page texts: every citation lies
// inside the text, in order, and an excerpt never passes its limit.
#include "FuzzSupport.h"
#include "core/ai/AnswerCitations.h"
#include "core/base/UnicodeText.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    std::int64_t scalars = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++scalars;
    std::vector<WebSearchResult> sources(3, WebSearchResult{"https://example.com/", "example", "", false});
    TabChatContext page;
    page.title = "page";
    std::int64_t last = -1;
    for (const auto& citation : webSourceCitations(text, sources)) {
        fuzz::require(citation.start > last && citation.start < citation.end && citation.end <= scalars);
        last = citation.start;
    }
    for (const auto& citation : pageCitations(text, page, "tab1", true))
        fuzz::require(citation.start < citation.end && citation.end <= scalars);
    std::size_t limit = size % 700 + 1;
    fuzz::require(characterCount(searchExcerpt(text, text.substr(0, size / 2), limit)) <= limit);
    return 0;
}
