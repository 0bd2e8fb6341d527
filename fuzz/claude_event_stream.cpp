// A Claude answer's event stream, as a server sends it: the body split into lines and each
// "data:" payload applied, in runs cut where the first byte says; then the response judged.
#include "FuzzSupport.h"
#include "core/ai/ClaudeStream.h"
#include "core/base/Clock.h"

using namespace mirl;

namespace {

struct StillClock final : Clock {
    Date now() const override { return Date{0}; }
    std::chrono::nanoseconds monotonic() const override { return std::chrono::nanoseconds(0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t run = 1 + data[0] % 64;
    auto body = fuzz::text(data + 1, size - 1);
    ClaudeStreamState state;
    StillClock clock;
    std::size_t published = 0;
    ClaudeEventReader reader(state, "", clock, [&](const std::string& text) {
        fuzz::require(!text.empty());
        ++published;
    });
    try {
        bool stopped = false;
        for (std::size_t at = 0; at < body.size() && !stopped; at += run)
            stopped = reader.feed(body.substr(at, run));
        reader.finish();
        fuzz::require(state.blocks.size() <= ClaudeStreamState::blockLimit);
        for (const auto& [index, block] : state.blocks) {
            fuzz::require(index >= 0 && index < ClaudeStreamState::blockLimit);
            fuzz::require(block.isObject());
        }
        for (const auto& [index, input] : state.partialInputs)
            fuzz::require(input.size() <= ClaudeStreamState::toolInputLimit);
        fuzz::require(state.text().size() <= ClaudeStreamState::textLimit * ClaudeStreamState::blockLimit);
        state.validateStop();
    } catch (const ChatGPTFailure&) {
    } catch (const JsonError&) {
    }
    return 0;
}
