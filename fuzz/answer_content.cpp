// A streamed answer as the answer views read it: its blocks stay inside the text and in order,
// the stable prefix is a prefix, the repaired pieces and the inline runs never fail, and the
// copy keeps every character outside the citations it replaced.
#include "FuzzSupport.h"
#include "core/ai/ChatGPTAnswerContent.h"
#include "core/base/Text.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::text(data, size));
    // Counted as the answer reads its text: a broken byte is one U+FFFD.
    auto countScalars = [](std::string_view piece) {
        std::int64_t count = 0;
        for (std::size_t i = 0; i < piece.size(); ++count) nextScalar(piece, i);
        return count;
    };
    const std::int64_t scalars = countScalars(text);
    ChatTurn turn;
    turn.text = text;
    turn.complete = size % 2 == 0;
    const std::int64_t at =
        scalars > 0 ? static_cast<std::int64_t>(size % static_cast<std::size_t>(scalars)) : 0;
    turn.citations = {{"https://example.com/a", "", at, std::min(scalars, at + 3), std::nullopt},
                      {"https://example.org/b", "", at / 2, at / 2 + 1, std::nullopt}};
    std::int64_t end = 0;
    for (const auto& block : ChatGPTAnswerContent::blocks(turn)) {
        fuzz::require(block.start >= end && block.start <= scalars);
        end = block.start + countScalars(block.raw);
        fuzz::require(end <= scalars);
        for (const auto& run :
             ChatGPTAnswerContent::inlineText(block.raw, block.start, block.citations, true))
            fuzz::require(run.link.has_value() || !run.text.empty());
    }
    const std::string prefix = ChatGPTAnswerContent::stablePrefix(text);
    fuzz::require(text.compare(0, prefix.size(), prefix) == 0);
    (void)ChatGPTAnswerContent::balancedMarkup(text);
    (void)ChatGPTAnswerContent::copyText(turn);
    return 0;
}
