// The answer of the reading view's extraction script, as JSON from a page, and the reading
// document made of it.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/web/ReaderDocument.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    JsonValue answer;
    try {
        answer = parseJson(text);
    } catch (const JsonError&) {
        return 0;
    }
    static const Url page = *Url::parse("https://news.example.com/story");
    if (auto document = readerDocumentFrom(answer, page, "tab")) {
        std::string html = document->html(size % 2 == 0);
        // The title never escapes its element.
        fuzz::require(html.find("<title>" + escapedHTML(document->title) + "</title>") != std::string::npos);
        fuzz::require(escapedHTML(document->title).find('<') == std::string::npos);
    }
    return 0;
}
