#pragma once

// How a ChatGPT answer fails: the texts for network faults and the check of an answer
// request's HTTP response before its event stream is read.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/ai/ChatProviders.h"
#include "core/ai/ProviderTexts.h"

namespace mirl {

// What the user reads once the service no longer takes the connection's tokens.
inline constexpr const char* chatGPTConnectionExpiredMessage =
    "your ChatGPT connection expired. connect again in intelligence settings.";

// What the user reads for any error of a ChatGPT answer or connection.
std::string chatGPTFailureText(const std::exception_ptr& error);

// The error body read of a failed answer request, at most.
constexpr std::size_t answerErrorBodyBytes = 32'768;

// The failure of an answer request's response, none when its event stream is to be read.
// `errorBody` is the start of the body of a failed status.
std::optional<ChatGPTFailure> answerResponseFailure(int status, const std::optional<std::string>& contentType,
                                                    std::string_view errorBody,
                                                    const std::optional<std::string>& requestID);

// A failure reported inside the stream, with the response's request id.
ChatGPTFailure withRequestID(const ChatGPTFailure& failure, const std::optional<std::string>& requestID);

}  // namespace mirl
