// What a page answers to the page-context scripts, and the saved record of a page: a reply of any
// shape becomes a source or none, merges with any captions, and finishes into a record whose
// text, hash and limits hold; a record's JSON decodes or throws, and writes back to itself. A PDF
// tab's document, or the page as printed, gives its sections or refuses with the user's text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/ai/ChatProviders.h"
#include "core/base/HexDigest.h"
#include "core/base/Json.h"
#include "core/base/UnicodeText.h"
#include "core/ai/tab/TabChatContextReading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto split = bytes.find('\n');
    const auto page = bytes.substr(0, split);
    const auto captions = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
    std::optional<mirl::JsonValue> pageValue, captionValue;
    try {
        pageValue = mirl::parseJson(page);
    } catch (const std::exception&) {
    }
    try {
        captionValue = mirl::parseJson(captions);
    } catch (const std::exception&) {
    }
    auto source = mirl::withMediaCaptions(mirl::pageContextSource(pageValue), captionValue);
    try {
        mirl::PageContextFacts facts{mirl::Uuid::make(), mirl::Uuid::make(), mirl::Uuid::make(),
                                     "https://a.test/",  std::string(page),  mirl::Date{1}};
        auto context = mirl::finishPageContext(source, facts, std::nullopt, std::string(captions));
        if (context.hash != mirl::hexDigest(context.text)) __builtin_trap();
        if (mirl::characterCount(context.title) > mirl::pageContextTitleLimit) __builtin_trap();
    } catch (const mirl::ChatGPTFailure&) {
    }
    try {
        auto record = mirl::decodeDocument<mirl::TabChatContext>(bytes);
        if (!(mirl::decodeDocument<mirl::TabChatContext>(mirl::encodeDocument(record)) == record))
            __builtin_trap();
    } catch (const mirl::JsonError&) {
    }
    if (bytes.starts_with("%PDF-")) try {
            auto sections = mirl::pdfContextSections(bytes);
            auto printed = mirl::renderedPdfContext(sections);
            if (!sections.text || !printed.text || printed.truncated != true) __builtin_trap();
            if (printed.text->find("## PDF page ") != std::string::npos) __builtin_trap();
            if (printed.text->size() < sections.text->size()) __builtin_trap();
        } catch (const mirl::ChatGPTFailure&) {
        }
    return 0;
}
