// The answer of the reading view's extraction script, as JSON from a page, and the reading
// document made of it.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/base/UnicodeText.h"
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
        // Neither does the site the header names.
        fuzz::require(html.find("<header><small>" + escapedHTML(document->site()) + "</small>") !=
                      std::string::npos);
    }
    // A declared site name comes out on one line, trimmed, short, and free of characters that
    // hide or reorder text.
    const std::string name = readerSiteName(text);
    fuzz::require(!containsControlOrBidiCharacter(name));
    fuzz::require(characterCount(name) <= 100);
    fuzz::require(name.empty() || (name.front() != ' ' && name.back() != ' '));
    return 0;
}
