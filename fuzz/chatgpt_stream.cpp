// A Responses API event stream, fed byte by byte as it arrives: it either fails with one of its
// texts or keeps its limits, and a finished answer's citations lie inside its text.
#include "FuzzSupport.h"
#include "core/ai/ChatGPTStream.h"
#include "core/base/JsonValue.h"

using namespace mirl;

namespace {

std::int64_t scalars(const std::string& text) {
    std::int64_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte says whether the request offered tools.
    if (size == 0) return 0;
    ChatGPTStream stream(data[0] & 1);
    try {
        for (std::size_t i = 1; i < size; ++i) {
            stream.feed(data[i]);
            fuzz::require(stream.text().size() < ChatGPTStream::maxTextBytes || stream.answer());
            fuzz::require(stream.liveSources().size() <= ChatGPTStream::maxLiveSources);
            if (stream.answer()) break;
        }
    } catch (const ChatGPTFailure&) {
        return 0;
    } catch (const JsonError&) {
        return 0;
    }
    ChatGPTStreamUpdate update = stream.update();
    fuzz::require(update.text == stream.text());
    if (stream.answer()) {
        fuzz::require(update.outputJSON.has_value());
        const std::int64_t length = scalars(stream.text());
        for (const auto& citation : stream.answer()->citations)
            fuzz::require(citation.start >= 0 && citation.start < citation.end && citation.end <= length);
    }
    return 0;
}
