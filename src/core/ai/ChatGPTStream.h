#pragma once

// The Responses API's server-sent event stream of one answer request, read byte by byte into
// the live state of the answer and, at its completion, the finished answer. A plain value: it
// does no input or output and bounds its memory whatever the server sends.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatProviders.h"
#include "core/ai/ChatRecords.h"
#include "core/base/JsonValue.h"

namespace mirl {

// The finished answer of one request.
struct ChatGPTAnswer {
    std::string text;
    std::vector<ChatGPTCitation> citations;
    // The response's output items.
    std::vector<JsonValue> output;
};

// Whether any of the items is a call of one of the program's functions.
bool containsFunctionCall(const std::vector<JsonValue>& items);

class ChatGPTStream {
public:
    static constexpr std::size_t maxLineBytes = 2'000'000;
    static constexpr std::size_t maxEventBytes = 1'999'999;
    static constexpr std::size_t maxTotalBytes = 3'999'999;
    static constexpr std::size_t maxTextBytes = 200'000;
    static constexpr std::int64_t maxOutputIndex = 1023;
    static constexpr std::size_t maxLiveSources = 24;
    static constexpr std::size_t maxSourceTitleCharacters = 200;

    static constexpr const char* interruptedMessage = "the answer was interrupted. retry this answer.";
    static constexpr const char* tooLargeMessage = "the answer was too large. try a narrower search.";
    static constexpr const char* noWebAnswerMessage =
        "ChatGPT didn’t return a web answer with usable sources. try again; search may not be enabled for "
        "this "
        "account.";

    explicit ChatGPTStream(bool allowsFunctionCalls) : allowsFunctionCalls_(allowsFunctionCalls) {}

    // One byte of the body; true when what the chat shows may have changed. Throws a
    // ChatGPTFailure, or the JSON reader's error for an event that isn't JSON.
    bool feed(std::uint8_t byte);

    // The state as the chat shows it.
    ChatGPTStreamUpdate update() const;

    AnswerPhase phase() const { return phase_; }
    const std::vector<LiveSearchSource>& liveSources() const { return liveSources_; }
    const std::vector<ChatGPTCitation>& citations() const { return citations_; }
    const std::optional<std::string>& searchQuery() const { return searchQuery_; }
    const std::string& text() const { return text_; }
    const std::optional<ChatGPTAnswer>& answer() const { return answer_; }

private:
    bool handleLine(std::string_view line);
    bool handleEvent(std::string_view json);
    bool addCitation(const JsonValue& annotation);
    bool finishItem(const JsonValue& event);
    bool complete(const JsonValue& event);
    void addLiveSource(const JsonValue& object);

    bool allowsFunctionCalls_;
    AnswerPhase phase_ = AnswerPhase::connecting;
    std::vector<LiveSearchSource> liveSources_;
    std::vector<ChatGPTCitation> citations_;
    std::optional<std::string> searchQuery_;
    std::string text_;
    // Unicode scalars of `text_`, which citations count in.
    std::int64_t textScalars_ = 0;
    std::optional<ChatGPTAnswer> answer_;
    std::vector<std::string> dataLines_;
    std::size_t eventBytes_ = 0;
    std::size_t totalBytes_ = 0;
    std::string pendingLine_;
    std::map<std::int64_t, JsonValue> finishedOutput_;
};

}  // namespace mirl
