// What a page answers when the side chat reads it, and the links an answer may carry: the
// reading's text never grows past what the page gave, and only a well-formed citation names a
// page context, which is shown and never opened.
#include "FuzzSupport.h"
#include "core/ai/ChatLinks.h"
#include "core/base/JsonValue.h"
#include "core/web/PageReading.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    try {
        ScriptResult result;
        result.value = parseJson(text);
        PageReadingAnswer answer = pageReadingOf(result);
        fuzz::require(answer.text.size() <= text.size());
    } catch (const JsonError&) {
    }
    // A citation is shown, never opened as a page.
    fuzz::require((sideChatLinkAction(text) == SideChatLinkAction::contextPreview) ==
                  chatContextID(text).has_value());
    return 0;
}
