/*
 * Chooses the sentence a user reads when a ChatGPT answer fails and builds the failure values
 * behind it. answerResponseFailure judges the HTTP response before the stream is read,
 * withRequestID completes a failure reported inside the stream, and chatGPTFailureText reduces an
 * exception of whatever type to one text.
 */
#include "core/ai/ChatGPTFailures.h"

#include "core/ai/ChatGPTStream.h"
#include "core/base/JsonValue.h"
#include "core/base/Text.h"
#include "core/network/AssetTransfer.h"

namespace mirl {

// A known code wins over the status: 403 with "server_error" reads as a server error. An unknown
// code falls through to the status, and a status without a text of its own, such as 404, gets the
// general last sentence.
std::string remoteFailureMessage(int status, const std::optional<std::string>& code) {
    if (code) {
        const std::string& c = *code;
        if (c == "subscription_sharing_usage_limit_exceeded")
            return "your ChatGPT plan or credits have reached a usage limit. review your usage in ChatGPT.";
        if (c == "server_error") return "ChatGPT had a server error. retry this response.";
        if (c == "subscription_sharing_usage_unavailable" || c == "subscription_sharing_user_unavailable")
            return "ChatGPT is temporarily unavailable. retry this response shortly.";
        if (c == "subscription_sharing_user_not_eligible" || c == "chatpass_v2_scope_not_authorized" ||
            c == "chatpass_v2_invalid_authorization_context")
            return "this ChatGPT account or workspace hasn’t allowed Mirl to use its plan. review access in "
                   "manage "
                   "usage.";
        if (c == "subscription_sharing_unsupported_capability")
            return "this ChatGPT account doesn’t support the requested capability. try again with another "
                   "provider.";
        if (c == "invalid_grant" || c == "invalid_token") return chatGPTConnectionExpiredMessage;
    }
    switch (status) {
        case 400:
            return "ChatGPT couldn’t accept this request. try another model or check your plan’s access.";
        case 401:
            return chatGPTConnectionExpiredMessage;
        case 403:
            return "this account hasn’t enabled ChatGPT plan usage for Mirl, or web search isn’t allowed. "
                   "review "
                   "access in manage usage.";
        case 429:
            return "ChatGPT is limiting requests right now. review manage usage or try again shortly.";
        default:
            break;
    }
    if (status >= 500 && status <= 599)
        return "ChatGPT is temporarily unavailable. retry this response shortly.";
    return "ChatGPT couldn’t complete the request. please try again.";
}

// The exception is rethrown so that its type picks the text. `error` must hold an exception, since
// rethrowing a null pointer is undefined.
std::string chatGPTFailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ChatGPTFailure& e) {
        return e.what();
    } catch (const JsonError&) {
        // A reply that isn't JSON is no fault of the connection.
        return ChatGPTStream::interruptedMessage;
    } catch (...) {
    }
    // Reached by errors that are neither a ChatGPTFailure nor a JsonError; the general sentence
    // covers those for which no network text comes back.
    if (auto text = networkFailureMessage(error, "ChatGPT")) return *text;
    return "couldn’t reach ChatGPT. check your connection and try again.";
}

std::optional<ChatGPTFailure> answerResponseFailure(int status, const std::optional<std::string>& contentType,
                                                    std::string_view errorBody,
                                                    const std::optional<std::string>& requestID) {
    if (status < 200 || status > 299) {
        ChatGPTFailure::Remote remote{status, std::nullopt, std::nullopt, requestID};
        try {
            // At most the first 32,768 bytes are parsed. If the cut leaves invalid JSON, code and
            // param stay empty and the failure still carries the status and request id.
            JsonValue body = parseJson(errorBody.substr(0, answerErrorBodyBytes));
            const JsonValue* error = body.isObject() ? body.find("error") : nullptr;
            if (error && error->isObject()) {
                if (const JsonValue* code = error->find("code"); code && code->isString())
                    remote.code = code->asString();
                if (const JsonValue* param = error->find("param"); param && param->isString())
                    remote.param = param->asString();
            }
        } catch (const JsonError&) {
            // A body that isn't JSON leaves the status to speak.
        }
        return ChatGPTFailure::remote(std::move(remote));
    }
    // A missing content type is let through. Lowercasing and searching for a substring accept
    // "Text/Event-Stream; charset=utf-8" as well.
    if (contentType && asciiLowercased(*contentType).find("text/event-stream") == std::string::npos)
        return ChatGPTFailure::message(ChatGPTStream::interruptedMessage);
    return std::nullopt;
}

// Failures without a remote part come back unchanged. Otherwise a copy is made whose request id is
// replaced, even when `requestID` is empty.
ChatGPTFailure withRequestID(const ChatGPTFailure& failure, const std::optional<std::string>& requestID) {
    if (!failure.remoteError()) return failure;
    ChatGPTFailure::Remote remote = *failure.remoteError();
    remote.requestID = requestID;
    return ChatGPTFailure::remote(std::move(remote));
}

}  // namespace mirl
