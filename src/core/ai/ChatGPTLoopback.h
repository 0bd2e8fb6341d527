#pragma once

// The browser half of a ChatGPT sign-in: a listener on 127.0.0.1 at a port the system picks,
// the authorization page opened in the browser, and the one redirect that comes back to
// "/auth/callback". It answers each request with a small page and hands the authorization on.
// Everything runs on the main thread; at most four connections at once, each for 10 seconds,
// and the whole attempt for 300 seconds.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ai/ChatGPTCredentials.h"
#include "core/ai/ChatGPTSignIn.h"
#include "core/ai/ChatProviders.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"

namespace mirl {

class Clock;

// What the listener answers to one request head.
struct ChatGPTCallbackOutcome {
    int status = 400;
    // Set when the right state came back: the attempt ends with one of them.
    std::optional<ChatGPTAuthorization> authorization;
    std::exception_ptr error;
};

ChatGPTCallbackOutcome handleChatGPTCallback(std::string_view head, int port,
                                             const ChatGPTSignInAttempt& attempt,
                                             const std::optional<std::string>& registeredClientID, Date now);
// The whole HTTP response for a status: the accepted page for 200, the refusal page otherwise.
std::string chatGPTCallbackResponse(int status);

constexpr const char* chatGPTTimedOutMessage = "ChatGPT sign-in timed out. please try again.";
constexpr const char* chatGPTPageNotOpenedMessage = "the sign-in page couldn’t open. please try again.";
constexpr const char* chatGPTListenerFailedMessage =
    "Mirl couldn’t start its local sign-in callback. please try again.";

// Opens the authorization page; false when it couldn't.
using ChatGPTPageOpener = std::function<bool(const std::string& url)>;

class ChatGPTLoopback {
public:
    ChatGPTLoopback(ChatGPTSignInAttempt attempt, std::optional<ChatGPTRegistration> registration,
                    MainQueue& queue, const Clock& clock);
    ~ChatGPTLoopback();
    ChatGPTLoopback(const ChatGPTLoopback&) = delete;
    ChatGPTLoopback& operator=(const ChatGPTLoopback&) = delete;

    // Listens, opens the page built from `authOrigin` and `apiBase`, and answers once with the
    // authorization or the error that ended the attempt.
    void authorize(const std::string& authOrigin, const std::string& apiBase, const std::string& hostID,
                   const ChatGPTPageOpener& open, ChatCompletion<ChatGPTAuthorization> done);
    // Ends the attempt with `error`: the listener and its connections close.
    void fail(std::exception_ptr error);

    const std::optional<std::string>& redirectURL() const { return redirectURL_; }
    const ChatGPTSignInAttempt& attempt() const { return attempt_; }
    // The port listened on; 0 before or after.
    int port() const { return port_; }

private:
    struct Connection;
    struct Listener;
    void stop();
    void accept(void* connection);
    void read(std::shared_ptr<Connection> connection);
    void received(const std::shared_ptr<Connection>& connection, std::string_view bytes, bool failed);
    void respond(const std::shared_ptr<Connection>& connection, int status, std::function<void()> then);
    void drop(const std::shared_ptr<Connection>& connection);

    const ChatGPTSignInAttempt attempt_;
    const std::optional<ChatGPTRegistration> registration_;
    MainQueue& queue_;
    const Clock& clock_;
    std::optional<std::string> redirectURL_;
    int port_ = 0;
    std::unique_ptr<Listener> listener_;
    ChatCompletion<ChatGPTAuthorization> result_;
    std::optional<MainQueue::TaskID> timeout_;
    std::map<std::uint64_t, std::shared_ptr<Connection>> connections_;
    std::uint64_t nextConnection_ = 1;
    Lifetime<ChatGPTLoopback> lifetime_{this};
};

}  // namespace mirl
