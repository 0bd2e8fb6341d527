/*
 * Turns the bytes of a streamed Messages response into content blocks, a stop reason and visible
 * text. ClaudeEventReader cuts the body into lines and hands the payload of "data:" lines to
 * ClaudeStreamState::handle, which changes the state that the reader holds by reference. The head
 * is judged first by acceptClaudeResponse, then feed takes the bytes as they come, finish reads
 * what is left at the end, and validateStop tells a whole answer from a cut one. Failures leave as
 * exceptions, so a state whose reading threw may hold half an answer.
 */
#include "core/ai/ClaudeStream.h"

#include "core/base/Clock.h"
#include "core/base/Text.h"

namespace mirl {

namespace {

[[noreturn]] void claudeInterrupted() { throw ChatGPTFailure::message(claudeInterruptedText); }

// An integer index member, or none.
std::optional<std::int64_t> claudeBlockIndex(const JsonValue& event) {
    const JsonValue* index = event.find("index");
    if (!index || !index->isInteger()) return std::nullopt;
    // An unsigned value above INT64_MAX has no int64 counterpart. The callers compare the result
    // with 0 and blockLimit before they narrow it to int.
    if (index->isUnsigned() && index->asUnsigned() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return index->asInteger();
}

std::string_view trimmedEventPadding(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

void ClaudeStreamState::handle(std::string_view payload) {
    // The size is checked before parsing, so an oversized payload costs no parse.
    if (payload.size() > payloadLimit) claudeInterrupted();
    JsonValue event = parseJson(payload);
    const std::string* type = stringMember(event, "type");
    if (!event.isObject() || !type) claudeInterrupted();

    if (*type == "content_block_start") {
        auto index = claudeBlockIndex(event);
        const JsonValue* block = event.find("content_block");
        if (!index || *index < 0 || *index >= blockLimit || !block || !block->isObject()) claudeInterrupted();
        // A second start for a block would replace what already streamed into it.
        if (blocks.contains(static_cast<int>(*index))) claudeInterrupted();
        blocks[static_cast<int>(*index)] = *block;
    } else if (*type == "content_block_delta") {
        auto index = claudeBlockIndex(event);
        const JsonValue* delta = event.find("delta");
        // A delta needs a block that has started; one for an unknown index ends the answer,
        // whereas a stop event for an unusable index is passed over.
        if (!index || *index < 0 || *index >= blockLimit || !blocks.contains(static_cast<int>(*index)) ||
            !delta || !delta->isObject())
            claudeInterrupted();
        int at = static_cast<int>(*index);
        const std::string* deltaType = stringMember(*delta, "type");
        // Deltas without a type, or of a type not named below, change nothing and don't fail the
        // stream.
        if (!deltaType) return;
        if (*deltaType == "text_delta") {
            const std::string* piece = stringMember(*delta, "text");
            if (!piece) return;
            // The text grows where it is: a copy at each delta made a long answer quadratic.
            JsonValue& text = blocks[at]["text"];
            if (!text.isString()) text = JsonValue();
            std::string& grown = text.asString();
            // The limit is in bytes and holds for one block, not for the whole response: 199,990
            // bytes and a piece of 20 would make 200,010, so that piece throws before it is
            // appended.
            if (grown.size() + piece->size() > textLimit) claudeInterrupted();
            grown += *piece;
        } else if (*deltaType == "input_json_delta") {
            const std::string* piece = stringMember(*delta, "partial_json");
            if (!piece) return;
            // The pieces are fragments of one JSON text and can't be parsed alone, so they gather
            // here until the block's stop event.
            std::string& input = partialInputs[at];
            if (input.size() + piece->size() > toolInputLimit) claudeInterrupted();
            input += *piece;
        }
    } else if (*type == "content_block_stop") {
        auto index = claudeBlockIndex(event);
        if (!index || *index < 0 || *index >= blockLimit) return;
        auto pieces = partialInputs.find(static_cast<int>(*index));
        // A block that got no pieces keeps the "input" its start event gave it.
        if (pieces == partialInputs.end()) return;
        JsonValue input = parseJson(pieces->second);
        // Text that parses but isn't an object, such as a bare number, is refused here, so it
        // can't replace the block's input.
        if (!input.isObject()) claudeInterrupted();
        auto block = blocks.find(static_cast<int>(*index));
        if (block != blocks.end()) block->second["input"] = std::move(input);
    } else if (*type == "message_delta") {
        const JsonValue* delta = event.find("delta");
        const std::string* reason = delta ? stringMember(*delta, "stop_reason") : nullptr;
        // The latest message_delta decides: one without a stop_reason sets the reason back to
        // none, which validateStop refuses.
        stopReason = reason ? std::optional<std::string>(*reason) : std::nullopt;
    } else if (*type == "message_stop") {
        finished = true;
    } else if (*type == "error") {
        throw ChatGPTFailure::message("Claude couldn’t finish this answer. try again.");
    }
}

std::vector<JsonValue> ClaudeStreamState::orderedBlocks() const {
    std::vector<JsonValue> out;
    // The map iterates by ascending index, so blocks that started as 2, 0, 1 still come out as 0,
    // 1, 2.
    for (const auto& entry : blocks) out.push_back(entry.second);
    return out;
}

std::string ClaudeStreamState::text() const {
    std::string out;
    for (const auto& entry : blocks) {
        const std::string* type = stringMember(entry.second, "type");
        const std::string* text = stringMember(entry.second, "text");
        if (type && *type == "text" && text) out += *text;
    }
    return out;
}

void ClaudeStreamState::validateStop() const {
    // Comparing an optional that holds nothing with a text gives false, so a missing reason falls
    // through to the interrupted message. The length limit is tested first to give its own advice,
    // even if "message_stop" hasn't come.
    if (stopReason == "max_tokens")
        throw ChatGPTFailure::message("Claude reached the response limit. try a shorter question.");
    bool proper = stopReason == "end_turn" || stopReason == "tool_use" || stopReason == "stop_sequence";
    if (!finished || !proper) throw ChatGPTFailure::message("the Claude answer was interrupted. try again.");
}

ChatGPTFailure claudeStatusFailure(long status) {
    if (status == 400 || status == 404)
        return ChatGPTFailure::message(
            "Claude couldn’t accept this request. refresh models in intelligence settings.");
    if (status == 401 || status == 403)
        return ChatGPTFailure::message(
            "Claude couldn’t authorize this API key. check the connection in intelligence settings.");
    if (status == 429)
        return ChatGPTFailure::message(
            "Claude’s API limit was reached. check your Anthropic usage or try again later.");
    // Whatever the cases above don't name ends here, for example 500 or 529.
    return ChatGPTFailure::message("Claude is temporarily unavailable. try again.");
}

void acceptClaudeResponse(long status, std::string_view contentType) {
    // The status goes first because a refusal often has a body that isn't an event stream; testing
    // the type first would hide the more useful text.
    if (status < 200 || status > 299) throw claudeStatusFailure(status);
    // A search instead of a comparison lets parameters through, as in "text/event-stream;
    // charset=utf-8".
    if (asciiLowercased(contentType).find("text/event-stream") == std::string::npos) claudeInterrupted();
}

ClaudeEventReader::ClaudeEventReader(ClaudeStreamState& state, std::string prefix, const Clock& clock,
                                     std::function<void(const std::string&)> onText)
    : state_(state), prefix_(std::move(prefix)), clock_(clock), onText_(std::move(onText)) {}

// Lines may end in LF, CR or CR LF, and a chunk may break anywhere. If one call ends in "\r" and
// the next begins with "\n", the CR has already ended the line and the flag kept between calls
// makes the LF be skipped, not read as another line.
bool ClaudeEventReader::feed(std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size() && !state_.finished; ++i) {
        char c = bytes[i];
        if (c != '\n' && c != '\r') {
            afterCarriageReturn_ = false;
            continue;
        }
        if (c == '\n' && afterCarriageReturn_) {  // the second half of a CR LF pair
            afterCarriageReturn_ = false;
            start = i + 1;
            continue;
        }
        afterCarriageReturn_ = c == '\r';
        pending_.append(bytes.substr(start, i - start));
        start = i + 1;
        // The line is moved out and pending_ emptied before it is handled, so the next line starts
        // from nothing even though a moved-from string has no specified content.
        std::string text = std::move(pending_);
        pending_.clear();
        line(text);
    }
    if (state_.finished) return true;
    // bytes_ counts completed lines, so the waiting part is added just for this test; line()
    // counts it once its end arrives.
    if (start < bytes.size()) {
        // An unterminated line counts towards the limit while it waits for its end.
        if (bytes_ + pending_.size() + (bytes.size() - start) > byteLimit) claudeInterrupted();
        pending_.append(bytes.substr(start));
    }
    return false;
}

void ClaudeEventReader::finish() {
    if (state_.finished || pending_.empty()) return;
    std::string text = std::move(pending_);
    pending_.clear();
    line(text);
}

void ClaudeEventReader::line(std::string_view text) {
    bytes_ += text.size();
    if (bytes_ > byteLimit) claudeInterrupted();
    // Other fields, comments and blank lines count towards the byte limit but are not read. Data
    // lines aren't joined, so each must hold a complete JSON payload.
    if (!text.starts_with("data:")) return;
    state_.handle(trimmedEventPadding(text.substr(5)));
    auto now = clock_.monotonic();
    // The first text goes out at once. A delta 20 ms after a publication waits for a later data
    // line, as no timer publishes it; the state's text() has the newest text meanwhile.
    if (!lastPublication_ || now - *lastPublication_ >= publicationInterval) {
        std::string body = state_.text();
        if (!body.empty()) {
            if (onText_) onText_(prefix_.empty() ? body : prefix_ + "\n\n" + body);
            lastPublication_ = now;
        }
    }
}

}  // namespace mirl
