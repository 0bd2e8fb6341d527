#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatProviders.h"
#include "core/base/JsonValue.h"

namespace mirl {

class Clock;

inline constexpr const char* claudeInterruptedText = "the answer was interrupted. retry this answer.";

// What one streamed Messages response has said so far.
struct ClaudeStreamState {
    // The content blocks by index: each the "content_block" of its start event, changed by deltas.
    std::map<int, JsonValue> blocks;
    // Tool input received in pieces, by block index.
    std::map<int, std::string> partialInputs;
    bool finished = false;
    std::optional<std::string> stopReason;

    static constexpr std::size_t payloadLimit = 1'000'000;
    static constexpr int blockLimit = 64;
    static constexpr std::size_t textLimit = 200'000;
    static constexpr std::size_t toolInputLimit = 8'000;

    // Applies the payload of one "data:" line. Throws ChatGPTFailure for what the stream may not
    // say and JsonError for what isn't JSON.
    void handle(std::string_view payload);
    std::vector<JsonValue> orderedBlocks() const;
    // The text blocks joined with nothing between them.
    std::string text() const;
    // Throws unless the response stopped properly.
    void validateStop() const;
};

// The user's text for a refused status of a Claude request.
ChatGPTFailure claudeStatusFailure(long status);

// Throws unless a response with this head may be read as an event stream.
void acceptClaudeResponse(long status, std::string_view contentType);

// Reads a response body as it arrives, line by line, into a state, and publishes the visible
// answer text (the earlier requests' text, "\n\n" and this response's) at most every 0.05 s.
class ClaudeEventReader {
public:
    static constexpr std::size_t byteLimit = 2'000'000;
    static constexpr std::chrono::milliseconds publicationInterval{50};

    ClaudeEventReader(ClaudeStreamState& state, std::string prefix, const Clock& clock,
                      std::function<void(const std::string&)> onText);

    // Reads what the bytes complete; true once "message_stop" came (what follows is not read).
    // Throws as ClaudeStreamState::handle does, and ChatGPTFailure past the byte limit.
    bool feed(std::string_view bytes);
    // The body ended: reads a last unterminated line.
    void finish();
    bool stopped() const { return state_.finished; }

private:
    void line(std::string_view text);

    ClaudeStreamState& state_;
    std::string prefix_;
    const Clock& clock_;
    std::function<void(const std::string&)> onText_;
    std::string pending_;
    bool afterCarriageReturn_ = false;
    std::size_t bytes_ = 0;
    std::optional<std::chrono::nanoseconds> lastPublication_;
};

}  // namespace mirl
