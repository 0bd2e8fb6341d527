/*
 * Runs the local HTTP listener that catches the browser's redirect at the end of a ChatGPT
 * sign-in. authorize binds a port, arms the attempt's timer and opens the page; accept, read and
 * received then collect a request head, handleChatGPTCallback judges it, and respond sends a page
 * before the result is handed on. The completion in result_ doubles as the state of the attempt:
 * while it is empty, new connections are refused, and whoever moves it out is the one to call it.
 * Asynchronous callbacks reach the object through a weak lifetime, so they may complete after it
 * is gone.
 */
#include "core/ai/ChatGPTLoopback.h"

#include <gio/gio.h>

#include <chrono>
#include <vector>

#include "core/base/Clock.h"
#include "core/base/GLibHandle.h"
#include "core/base/Text.h"
#include "core/base/Url.h"

namespace mirl {

namespace {

constexpr std::size_t loopbackHeadLimit = 16384;
constexpr std::size_t loopbackConnectionLimit = 4;
constexpr auto loopbackConnectionLifetime = std::chrono::seconds(10);
constexpr auto loopbackAttemptLifetime = std::chrono::seconds(300);

// Empty pieces are skipped, so "a&&b" gives "a" and "b", and an empty text gives nothing. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> loopbackSplitKeepingNothingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Exactly one "state" item, carrying the attempt's state.
bool loopbackCarriesState(const std::string& query, const std::string& state) {
    // Counting the items refuses a repeated state: "state=abc&state=abc" gives found == 2 and
    // fails even when both values are right.
    int found = 0;
    bool matches = false;
    for (auto item : loopbackSplitKeepingNothingEmpty(query, '&')) {
        std::size_t equals = item.find('=');
        auto name = percentDecoded(item.substr(0, equals));
        // Names are compared after decoding, so "st%61te=abc" counts as a state item too.
        if (!name || *name != "state") continue;
        ++found;
        // A bare "state" counts as an empty value. A value that can't be decoded still raises the
        // count but never matches.
        auto value = equals == std::string_view::npos ? std::optional<std::string>("")
                                                      : percentDecoded(item.substr(equals + 1));
        matches = value && *value == state;
    }
    return found == 1 && matches;
}

}  // namespace

// Judges a request head without touching the socket. There are three results: refused without an
// error, which leaves the attempt open for another request; accepted with an authorization; or
// refused with an error, which ends the attempt.
ChatGPTCallbackOutcome handleChatGPTCallback(std::string_view head, int port,
                                             const ChatGPTSignInAttempt& attempt,
                                             const std::optional<std::string>& registeredClientID, Date now) {
    ChatGPTCallbackOutcome refused;
    const std::size_t lineEnd = head.find("\r\n");
    auto request = loopbackSplitKeepingNothingEmpty(head.substr(0, lineEnd), ' ');
    if (request.size() != 3 || request[0] != "GET" || request[2] != "HTTP/1.1" || port <= 0) return refused;
    const std::string host = "host: 127.0.0.1:" + std::to_string(port);
    bool hostFound = false;
    std::size_t start = 0;
    while (start <= head.size() && !hostFound) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) end = head.size();
        hostFound = asciiLowercased(head.substr(start, end - start)) == host;
        start = end + 2;
    }
    if (!hostFound) return refused;
    const std::string target(request[1]);
    // The request target is only a path and query, so a scheme and host are put before it to make
    // it parse as a URL.
    auto url = Url::parse("http://127.0.0.1" + target);
    if (!url || url->path() != "/auth/callback" || !url->query() || url->query()->empty() ||
        !loopbackCarriesState(*url->query(), attempt.state))
        return refused;
    try {
        ChatGPTCallbackOutcome accepted;
        accepted.authorization = authorizationFromCallback(target, attempt, registeredClientID, now);
        accepted.status = 200;
        return accepted;
    } catch (...) {
        // The state was right but the callback couldn't be turned into an authorization. Keeping
        // the exception, with status 400, is what tells received to finish the attempt instead of
        // waiting on.
        refused.error = std::current_exception();
        return refused;
    }
}

std::string chatGPTCallbackResponse(int status) {
    const bool accepted = status == 200;
    std::string body =
        "<!doctype html><meta name=viewport content='width=device-width'><title>mirl</title><body "
        "style='font:16px system-ui;padding:48px;max-width:480px;margin:auto'><h1 "
        "style='font-size:22px'>mirl</h1><p>";
    body += accepted ? "return to Mirl to finish connecting your ChatGPT account."
                     : "this sign-in callback couldn’t be accepted. return to Mirl and try again.";
    body += "</p>";
    // The head is built after the body is complete because Content-Length needs its final size.
    // size() counts bytes, as HTTP does, so the multi-byte apostrophe in the refusal text is
    // counted correctly.
    std::string response = "HTTP/1.1 " + std::to_string(status) + (accepted ? " OK" : " Bad Request");
    response +=
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size());
    response +=
        "\r\nCache-Control: no-store\r\nContent-Security-Policy: default-src 'none'; style-src "
        "'unsafe-inline'\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
    return response + body;
}

// ---- the listener ----

struct ChatGPTLoopback::Listener {
    GObjectRef<GSocketService> service;
    gulong handler = 0;
    // The handler is disconnected first, which also frees the weak pointer its closure owns.
    // Closing the listener then releases the port.
    ~Listener() {
        if (!service) return;
        if (handler) g_signal_handler_disconnect(service.get(), handler);
        g_socket_service_stop(service.get());
        g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
    }
};

// One browser connection with the storage its asynchronous calls use. GIO reads into `chunk` and
// writes from `response` directly, so the object must live until those calls complete;
// loopbackPending holds a shared pointer for that.
struct ChatGPTLoopback::Connection {
    std::uint64_t id = 0;
    GObjectRef<GSocketConnection> socket;
    GObjectRef<GCancellable> cancellable = GObjectRef<GCancellable>::adopt(g_cancellable_new());
    std::string buffer;
    char chunk[loopbackHeadLimit];
    std::string response;
    std::optional<MainQueue::TaskID> expiry;
    bool closed = false;
    std::function<void()> afterResponse;

    // May be called repeatedly, since drop, stop and late callbacks can all reach the same
    // connection. Cancelling makes a read or write still under way complete, so its pending record
    // is freed.
    void close() {
        if (closed) return;
        closed = true;
        g_cancellable_cancel(cancellable.get());
        g_io_stream_close(G_IO_STREAM(socket.get()), nullptr, nullptr);
    }
};

namespace {

// What an asynchronous GIO call keeps until it completes: the connection and whether its
// listener still exists.
struct loopbackPending {
    std::weak_ptr<ChatGPTLoopback*> loopback;
    std::shared_ptr<void> connection;
};

}  // namespace

ChatGPTLoopback::ChatGPTLoopback(ChatGPTSignInAttempt attempt,
                                 std::optional<ChatGPTRegistration> registration, MainQueue& queue,
                                 const Clock& clock)
    : attempt_(std::move(attempt)), registration_(std::move(registration)), queue_(queue), clock_(clock) {}

ChatGPTLoopback::~ChatGPTLoopback() {
    // Ending the lifetime before stop() makes callbacks that complete through cancellation find no
    // object, so they don't call into one being destroyed.
    lifetime_.end();
    stop();
}

void ChatGPTLoopback::authorize(const std::string& authOrigin, const std::string& apiBase,
                                const std::string& hostID, const ChatGPTPageOpener& open,
                                ChatCompletion<ChatGPTAuthorization> done) {
    auto listener = std::make_unique<Listener>();
    listener->service = GObjectRef<GSocketService>::adopt(g_socket_service_new());
    auto loopbackAddress = GObjectRef<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    // Port 0 lets the system choose a free port. The real number comes back in `effective` and is
    // needed for both the redirect URL and the Host check.
    auto address = GObjectRef<GSocketAddress>::adopt(g_inet_socket_address_new(loopbackAddress.get(), 0));
    GSocketAddress* effective = nullptr;
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(listener->service.get()), address.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &effective,
                                       &error)) {
        GErrorHandle owned(error);
        done(ChatReply<ChatGPTAuthorization>::failure(
            std::make_exception_ptr(ChatGPTFailure::message(chatGPTListenerFailedMessage))));
        return;
    }
    auto effectiveAddress = GObjectRef<GSocketAddress>::adopt(effective);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effectiveAddress.get()));
    // The signal closure owns this heap copy and deletes it through its destroy function when the
    // handler is disconnected.
    auto* weak = new std::weak_ptr<ChatGPTLoopback*>(lifetime_.weak());
    listener->handler = g_signal_connect_data(
        listener->service.get(), "incoming",
        G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) -> gboolean {
            auto* self = Lifetime<ChatGPTLoopback>::get(*static_cast<std::weak_ptr<ChatGPTLoopback*>*>(data));
            if (self) self->accept(connection);
            return TRUE;
        }),
        weak, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ChatGPTLoopback*>*>(data); },
        GConnectFlags(0));
    listener_ = std::move(listener);
    g_socket_service_start(listener_->service.get());
    redirectURL_ = "http://127.0.0.1:" + std::to_string(port_) + "/auth/callback";
    // The guard skips the task if the object is gone. The timer id is cleared first, so the stop()
    // inside fail doesn't cancel a task that is already running.
    timeout_ = queue_.postAfter(loopbackAttemptLifetime, lifetime_.guard([](ChatGPTLoopback& self) {
        self.timeout_.reset();
        self.fail(std::make_exception_ptr(ChatGPTFailure::message(chatGPTTimedOutMessage)));
    }));
    // From here on accept takes connections. It is set before the page opens, because the redirect
    // can follow at any time after that.
    result_ = std::move(done);
    const std::optional<ChatGPTRegistrationHint> hint =
        registration_
            ? std::optional<ChatGPTRegistrationHint>(ChatGPTRegistrationHint{
                  registration_->clientID,
                  registration_->credentials ? std::optional<std::string>(registration_->credentials->idToken)
                                             : std::nullopt})
            : std::nullopt;
    const std::string page =
        chatGPTAuthorizationURL(authOrigin, apiBase, attempt_, *redirectURL_, hostID, hint);
    // The opener is outside code and might destroy this object. The weak pointer is taken
    // beforehand and checked before any member is used again.
    auto alive = lifetime_.weak();
    const bool opened = open && open(page);
    if (!Lifetime<ChatGPTLoopback>::get(alive)) return;
    if (!opened) fail(std::make_exception_ptr(ChatGPTFailure::message(chatGPTPageNotOpenedMessage)));
}

void ChatGPTLoopback::fail(std::exception_ptr error) {
    // The completion is moved out before anything closes, so it can't be called twice, and it is
    // called last, so it may destroy this object. A later fail finds it empty and just stops.
    auto result = std::move(result_);
    result_ = nullptr;
    stop();
    if (result) result(ChatReply<ChatGPTAuthorization>::failure(std::move(error)));
}

void ChatGPTLoopback::stop() {
    if (timeout_) queue_.cancel(*timeout_);
    timeout_.reset();
    listener_.reset();
    // The map is emptied before the loop, so closing the connections runs over a local copy that
    // nothing else changes.
    auto connections = std::move(connections_);
    connections_.clear();
    for (auto& [id, connection] : connections) {
        if (connection->expiry) queue_.cancel(*connection->expiry);
        connection->close();
    }
    port_ = 0;
}

void ChatGPTLoopback::drop(const std::shared_ptr<Connection>& connection) {
    if (connection->expiry) queue_.cancel(*connection->expiry);
    connection->expiry.reset();
    connection->close();
    connections_.erase(connection->id);
}

void ChatGPTLoopback::accept(void* socket) {
    auto* gsocket = static_cast<GSocketConnection*>(socket);
    // Connections before the page opens, past the fourth, or after the redirect are refused.
    if (!result_ || connections_.size() >= loopbackConnectionLimit) {
        g_io_stream_close(G_IO_STREAM(gsocket), nullptr, nullptr);
        return;
    }
    auto connection = std::make_shared<Connection>();
    connection->id = nextConnection_++;
    // GSocketService gives up its reference once the signal handler returns, so the connection
    // takes one of its own.
    connection->socket = GObjectRef<GSocketConnection>::retain(gsocket);
    connections_[connection->id] = connection;
    // The timer holds the connection weakly; a strong pointer would keep a dropped connection
    // alive until the task was released.
    std::weak_ptr<Connection> weakConnection = connection;
    connection->expiry =
        queue_.postAfter(loopbackConnectionLifetime, lifetime_.guard([weakConnection](ChatGPTLoopback& self) {
            if (auto c = weakConnection.lock()) {
                c->expiry.reset();
                self.drop(c);
            }
        }));
    read(connection);
}

// Starts one read. Its completion goes to received, which calls read again while the head is
// incomplete, so a connection has no two reads at once.
void ChatGPTLoopback::read(std::shared_ptr<Connection> connection) {
    auto* pending = new loopbackPending{lifetime_.weak(), connection};
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection->socket.get()));
    g_input_stream_read_async(
        input, connection->chunk, sizeof connection->chunk, G_PRIORITY_DEFAULT, connection->cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<loopbackPending> pending(static_cast<loopbackPending*>(data));
            auto connection = std::static_pointer_cast<Connection>(pending->connection);
            GError* error = nullptr;
            gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
            GErrorHandle owned(error);
            ChatGPTLoopback* self = Lifetime<ChatGPTLoopback>::get(pending->loopback);
            if (!self) {
                connection->close();
                return;
            }
            // stop or drop may have closed the connection while this completion was waiting to
            // run; its bytes are then ignored.
            if (connection->closed) return;
            if (count < 0) return self->received(connection, {}, true);
            // Zero bytes means the browser closed its side before a full head arrived, so no
            // answer is sent.
            if (count == 0) return self->received(connection, {}, false), self->drop(connection);
            self->received(connection, std::string_view(connection->chunk, std::size_t(count)), false);
        },
        pending);
}

void ChatGPTLoopback::received(const std::shared_ptr<Connection>& connection, std::string_view bytes,
                               bool failed) {
    // The limit covers the whole head, not one read: with 16,000 bytes buffered, 384 more still
    // fit and 385 drop the connection.
    if (failed || connection->buffer.size() + bytes.size() > loopbackHeadLimit) return drop(connection);
    if (bytes.empty()) return;
    connection->buffer += bytes;
    // A head is judged once the blank line that ends it has arrived; until then reading goes on
    // under the size limit and the connection's timer.
    if (connection->buffer.find("\r\n\r\n") == std::string::npos || !isValidUtf8(connection->buffer))
        return read(connection);
    auto outcome = handleChatGPTCallback(
        connection->buffer, port_, attempt_,
        registration_ ? std::optional<std::string>(registration_->clientID) : std::nullopt, clock_.now());
    if (!outcome.authorization && !outcome.error) return respond(connection, 400, nullptr);
    // Taking the completion now, before the page is written, makes accept refuse newcomers and
    // leaves the attempt's timer nothing to report.
    auto result = std::move(result_);
    result_ = nullptr;
    // The raw `this` is usable because the write callback checks the lifetime before running the
    // closure. stop() comes before the completion, which may destroy this object.
    respond(connection, outcome.status, [this, result = std::move(result), outcome]() mutable {
        stop();
        if (!result) return;
        if (outcome.authorization)
            result(ChatReply<ChatGPTAuthorization>::success(*outcome.authorization));
        else
            result(ChatReply<ChatGPTAuthorization>::failure(outcome.error));
    });
}

void ChatGPTLoopback::respond(const std::shared_ptr<Connection>& connection, int status,
                              std::function<void()> then) {
    connection->response = chatGPTCallbackResponse(status);
    connection->afterResponse = std::move(then);
    auto* pending = new loopbackPending{lifetime_.weak(), connection};
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection->socket.get()));
    g_output_stream_write_all_async(
        output, connection->response.data(), connection->response.size(), G_PRIORITY_DEFAULT,
        connection->cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<loopbackPending> pending(static_cast<loopbackPending*>(data));
            auto connection = std::static_pointer_cast<Connection>(pending->connection);
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
            ChatGPTLoopback* self = Lifetime<ChatGPTLoopback>::get(pending->loopback);
            // Moved into a local so that the closure, and the result it carries, outlives the drop
            // of the connection below.
            auto then = std::move(connection->afterResponse);
            connection->afterResponse = nullptr;
            if (!self) return connection->close();
            self->drop(connection);
            // Even when the connection or the attempt's time ran out while the page went out:
            // the redirect that took the result is the only one left to answer it.
            if (then) then();
        },
        pending);
}

}  // namespace mirl
