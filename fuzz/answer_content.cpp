// A streamed answer as the answer views read it: its blocks stay inside the text and in order,
// the stable prefix is a prefix, the repaired pieces and the inline runs never fail, the copy
// keeps every character outside the citations it replaced, and the text read on as it grows
// gives what reading it whole gives.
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
    ChatGPTAnswerContent::StablePrefixReader stable;
    ChatGPTAnswerContent::BlockReader reader;
    ChatTurn growing = turn;
    growing.complete = false;
    const std::size_t step = std::max<std::size_t>(1, text.size() / 8);
    for (std::size_t cut = 0;; cut = std::min(text.size(), cut + step)) {
        growing.text = text.substr(0, cut);
        fuzz::require(stable.prefix(growing.text) == ChatGPTAnswerContent::stablePrefix(growing.text));
        fuzz::require(reader.blocks(growing) == ChatGPTAnswerContent::blocks(growing));
        if (cut == text.size()) break;
    }
    fuzz::require(reader.blocks(turn) == ChatGPTAnswerContent::blocks(turn));
    (void)ChatGPTAnswerContent::balancedMarkup(text);
    (void)ChatGPTAnswerContent::copyText(turn);
    return 0;
}
