#pragma once

// What a chat asks of the AI providers and of the program's web tools. Each is a port: the
// ChatGPT and Claude clients, the on-device model and the web search implement them; a chat
// without one behaves as if that provider were signed out or unavailable. Every operation runs
// on the main thread, answers exactly once through its completion on the main thread, and
// returns the way to cancel it (which then answers with ChatCancelled).

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ai/AIEvidence.h"
#include "core/ai/ChatModel.h"
#include "core/ai/ChatRecords.h"
#include "core/model/SearchEngine.h"

namespace mirl {

// The end of work that was stopped, superseded or lost its chat.
class ChatCancelled : public std::runtime_error {
public:
    ChatCancelled() : std::runtime_error("cancelled") {}
};

// The user's text for a failure that the ChatGPT service reported: its code when known, else
// its HTTP status (0 for an error event inside a stream).
std::string remoteFailureMessage(int status, const std::optional<std::string>& code);

// An AI provider's error: a text for the user, or what the service answered (status 0 for an
// error event inside the stream).
class ChatGPTFailure : public std::runtime_error {
public:
    struct Remote {
        int status = 0;
        std::optional<std::string> code;
        std::optional<std::string> param;
        std::optional<std::string> requestID;
    };

    static ChatGPTFailure message(std::string text) { return ChatGPTFailure(std::move(text), std::nullopt); }
    static ChatGPTFailure remote(Remote remote) {
        std::string text = remoteFailureMessage(remote.status, remote.code);
        return ChatGPTFailure(std::move(text), std::move(remote));
    }

    // Set for the remote case only.
    const std::optional<Remote>& remoteError() const { return remote_; }

private:
    ChatGPTFailure(std::string text, std::optional<Remote> remote)
        : std::runtime_error(std::move(text)), remote_(std::move(remote)) {}
    std::optional<Remote> remote_;
};

// The answer of an asynchronous operation: a value or the error it failed with.
template <class T>
class ChatReply {
public:
    static ChatReply success(T value) { return ChatReply(std::move(value), nullptr); }
    static ChatReply failure(std::exception_ptr error) { return ChatReply(std::nullopt, std::move(error)); }

    bool succeeded() const { return !error_; }
    // The value; throws the error of a failed operation.
    const T& value() const {
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }
    const std::exception_ptr& error() const { return error_; }

private:
    ChatReply(std::optional<T> value, std::exception_ptr error)
        : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    std::exception_ptr error_;
};

// An operation that only succeeds or fails.
struct ChatDone {};

template <class T>
using ChatCompletion = std::function<void(ChatReply<T>)>;
using ChatCancel = std::function<void()>;

// One progress report of a ChatGPT answer stream.
struct ChatGPTStreamUpdate {
    std::string text;
    std::vector<ChatGPTCitation> citations;
    std::vector<LiveSearchSource> sources;
    AnswerPhase phase = AnswerPhase::writing;
    std::optional<std::string> query;
    bool complete = false;
    std::optional<std::string> outputJSON;
};

// The callbacks a request calls for the model's tools: a tool's name and argument in, the text
// for the model out; the model's reason in, the screenshot the user shared (or none) out.
using ChatToolCallback = std::function<ChatCancel(const std::string& name, const std::string& argument,
                                                  ChatCompletion<std::string> done)>;
using ChatCaptureCallback =
    std::function<ChatCancel(const std::string& reason, ChatCompletion<std::optional<TabChatCapture>> done)>;

// The streamed answer of one ChatGPT turn, made with one account.
struct ChatGPTAnswerRequest {
    std::optional<std::string> accountID;
    std::string token;
    std::vector<ChatMessage> input;
    std::string modelID;
    std::vector<WebSearchResult> sources;
    // Asks the request to add its own instruction to search before answering.
    bool searchFirst = false;
    std::optional<TabChatCapture> capture;
    ChatCaptureCallback captureCallback;
    std::vector<ChatImageAttachment> images;
    std::optional<std::string> reasoningEffort;
    ChatToolCallback toolCallback;
    bool isSummary = false;
    std::optional<std::string> question;
    std::vector<std::string> previousQuestions;
    std::function<void(const ChatGPTStreamUpdate&)> progress;
};

// A ChatGPT connection as a chat uses it.
class ChatGPTAnswering {
public:
    virtual ~ChatGPTAnswering() = default;
    // The account's default model, or the listed model of that id (the account decides for none).
    virtual ChatCancel defaultModel(const std::optional<std::string>& accountID,
                                    ChatCompletion<ChatModel> done) = 0;
    virtual ChatCancel availableModel(const std::optional<std::string>& accountID,
                                      const std::optional<std::string>& modelID,
                                      ChatCompletion<ChatModel> done) = 0;
    // The access token of the account's valid credentials.
    virtual ChatCancel validCredentials(const std::optional<std::string>& accountID,
                                        ChatCompletion<std::string> done) = 0;
    // The account's model catalogue as it is now.
    virtual std::vector<ChatModel> models(const std::optional<std::string>& accountID) const = 0;
    // Reports every change through `progress` and finishes when the answer is complete.
    virtual ChatCancel answer(ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done) = 0;
    // The user's text for an error of this account.
    virtual std::string failureMessage(const std::optional<std::string>& accountID,
                                       const std::exception_ptr& error) const = 0;
    // An answer of the account was refused for its tokens: the account shows the connection as
    // expired until it works again.
    virtual void connectionExpired(const std::optional<std::string>& accountID) { (void)accountID; }
};

struct ClaudeAnswerRequest {
    std::vector<ChatMessage> messages;
    std::string modelID;
    std::string question;
    std::vector<std::string> previousQuestions;
    bool isSummary = false;
    // None for a summary.
    ChatToolCallback toolCallback;
    // The whole answer text so far.
    std::function<void(const std::string& text)> progress;
};

class ClaudeAnswering {
public:
    virtual ~ClaudeAnswering() = default;
    virtual ChatCancel availableModel(const std::optional<std::string>& modelID,
                                      ChatCompletion<ChatModel> done) = 0;
    virtual ChatCancel answer(ClaudeAnswerRequest request, ChatCompletion<ChatDone> done) = 0;
    virtual std::string failureMessage(const std::exception_ptr& error) const = 0;
    // Whether a key is held, the models it may use and the one the user chose, as they are now.
    virtual bool isConnected() const { return false; }
    virtual std::vector<ChatModel> listedModels() const { return {}; }
    virtual std::optional<std::string> chosenModelID() const { return std::nullopt; }
};

struct OnDeviceAnswerRequest {
    AIProvider provider = AIProvider::onDevice;
    std::string question;
    std::vector<ChatTurn> earlierTurns;
    std::vector<WebSearchResult> sources;
    std::optional<TabChatContext> context;
    std::vector<TabChatContext> attachedPages;
    std::vector<ChatDocumentAttachment> documents;
    // A web search for the model: the query in, the result text out.
    std::function<ChatCancel(const std::string& query, ChatCompletion<std::string> done)> search;
    std::function<void(const std::string& text)> progress;
};

// The on-device model and the private cloud model.
class OnDeviceAnswering {
public:
    virtual ~OnDeviceAnswering() = default;
    virtual ChatCancel answer(OnDeviceAnswerRequest request, ChatCompletion<ChatDone> done) = 0;
    virtual ChatCancel summarize(const TabChatContext& context, AIProvider provider,
                                 std::function<void(const std::string& text)> progress,
                                 ChatCompletion<ChatDone> done) = 0;
    virtual std::string errorMessage(const std::exception_ptr& error) const = 0;
};

// The program's own web tools for models.
class ChatWebTools {
public:
    virtual ~ChatWebTools() = default;
    // The results in rank order, the result pages read where that's allowed.
    virtual ChatCancel search(const std::string& query, bool fetchPages,
                              ChatCompletion<std::vector<WebSearchResult>> done) = 0;
    // The readable text of one public page.
    virtual ChatCancel readPage(const std::string& url, ChatCompletion<std::string> done) = 0;
};

// The providers a chat can reach; a missing one can't answer.
struct ChatProviders {
    ChatGPTAnswering* chatGPT = nullptr;
    ClaudeAnswering* claude = nullptr;
    OnDeviceAnswering* onDevice = nullptr;
    ChatWebTools* web = nullptr;
};

}  // namespace mirl
