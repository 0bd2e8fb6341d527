#pragma once

// One ChatGPT answer through the Responses API: the request body, the streamed requests, and
// the program's tools run between them, over at most five requests.

#include <functional>
#include <optional>
#include <string>

#include "core/ai/ChatProviders.h"
#include "core/base/JsonValue.h"
#include "core/network/HttpStream.h"

namespace mirl {

class Clock;
class MainQueue;

// Sends one prepared request and reads its streamed answer: every update on the main thread,
// then success once the response is complete (or holds the function calls to run).
using ChatGPTResponseSender = std::function<ChatCancel(
    HttpStreamRequest request, bool allowsFunctionCalls,
    std::function<void(const ChatGPTStreamUpdate&)> onUpdate, ChatCompletion<ChatDone> done)>;

// The sender over the network: updates at most every 0.05 seconds of `clock` while the answer
// streams, the completing one at once.
ChatGPTResponseSender chatGPTResponseSender(MainQueue& queue, Clock& clock);

struct ChatGPTAnswerContext {
    // The Responses endpoint.
    Url responsesURL;
    ChatGPTResponseSender send;
    // The access token for every request after the first.
    std::function<ChatCancel(ChatCompletion<std::string> done)> freshToken;
    // The day the instructions name, as "2026-12-19".
    std::string today;
};

ChatCancel streamChatGPTAnswer(ChatGPTAnswerContext context, ChatGPTAnswerRequest request,
                               ChatCompletion<ChatDone> done);

// The reason of a valid screenshot request among a response's function calls, untrimmed.
std::optional<std::string> capturePageReason(const JsonValue& item);

}  // namespace mirl
