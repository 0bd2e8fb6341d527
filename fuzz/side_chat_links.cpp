// The links an answer may carry: only a well-formed citation names a page context, which the side
// chat shows and never opens as a page.
#include "FuzzSupport.h"
#include "core/ai/ChatLinks.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    auto id = chatContextID(text);
    fuzz::require((sideChatLinkAction(text) == SideChatLinkAction::contextPreview) == id.has_value());
    return 0;
}
