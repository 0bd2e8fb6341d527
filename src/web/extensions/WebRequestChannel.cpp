/*
 * Hands web processes a socket for asking about their requests, and routes those asks to the
 * owners' handlers. contextMessage() replies to a starting process with one end of a socket pair
 * and keeps the other in channels(), where a main-loop source calls readable(). That decodes each
 * message for handle(), and the answer returns through send(), at once or later. Changed listeners
 * are announced to running processes, while new ones get them with their socket. The tables have
 * no lock, so all of this belongs on the main thread.
 */
#include "web/extensions/WebRequestChannel.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "platform/GLibHandle.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl::WebRequestChannel {

namespace {

struct Owner {
    Handler handler;
    std::vector<webrequest::ListenerFilter> listeners;
};

// Owners are known by address alone, which is never dereferenced. The map sorts by it, so the
// order in which handlers are asked is not the order they were set in.
std::map<const void*, Owner>& owners() {
    static std::map<const void*, Owner> held;
    return held;
}

std::vector<webrequest::ListenerFilter> allListeners() {
    std::vector<webrequest::ListenerFilter> all;
    for (const auto& [owner, held] : owners())
        all.insert(all.end(), held.listeners.begin(), held.listeners.end());
    return all;
}

// One web process's socket, read while the process keeps its end.
struct Channel {
    GObjectRef<GSocket> socket;
    // Holds a reference that closeChannel() gives back; the struct has no destructor that would.
    GSource* source = nullptr;
    // Goes with the channel: answers that come after it went are dropped.
    std::shared_ptr<bool> open = std::make_shared<bool>(true);
};

std::map<GSocket*, std::unique_ptr<Channel>>& channels() {
    static std::map<GSocket*, std::unique_ptr<Channel>> held;
    return held;
}

// Does nothing for a socket already closed. The entry is erased last, since the steps before it
// still read the channel.
void closeChannel(GSocket* socket) {
    auto found = channels().find(socket);
    if (found == channels().end()) return;
    *found->second->open = false;
    g_source_destroy(found->second->source);
    g_source_unref(found->second->source);
    g_socket_close(socket, nullptr);
    channels().erase(found);
}

void send(const std::shared_ptr<bool>& open, GSocket* socket, const webrequest::Answer& answer) {
    // Answers keep only a raw socket pointer, which may outlive the socket, so the flag is checked
    // before the pointer is used.
    if (!*open) return;
    std::string bytes = webrequest::encodeAnswer(answer);
    // The web process reads as soon as it wrote, and never more than one answer waits: a full
    // socket means it stopped reading, and the answer is no longer wanted.
    g_socket_send_with_blocking(socket, bytes.data(), bytes.size(), FALSE, nullptr, nullptr);
}

void handle(GSocket* socket, const std::shared_ptr<bool>& open, const webrequest::Ask& ask) {
    auto answered = std::make_shared<bool>(false);
    // Copies of the answer share one flag, so whichever is called first wins and later calls do
    // nothing.
    Answer answer = [open, socket, answered, wants = ask.wantsAnswer,
                     id = ask.id](const webrequest::Answer& given) {
        if (*answered || !wants) return;
        *answered = true;
        webrequest::Answer sent = given;
        // The web process matches answers by id: while it waits on ask 8, a late answer to ask 7
        // is passed over.
        sent.id = id;
        send(open, socket, sent);
    };
    // The first handler to return true ends the walk. A handler must not remove its own owner
    // while it runs, as the loop stands on that entry.
    for (auto& [owner, held] : owners())
        if (held.handler && held.handler(ask, answer)) return;
    // An ask that no handler took gets an empty answer, so a waiting process goes on without
    // sitting out its deadline.
    answer(webrequest::Answer{});
}

gboolean readable(GSocket* socket, GIOCondition condition, gpointer) {
    auto found = channels().find(socket);
    if (found == channels().end()) return G_SOURCE_REMOVE;
    // A copy, because closeChannel() erases the channel while the flag is still read after
    // handle().
    auto open = found->second->open;
    if (condition & G_IO_IN) {
        // One byte over the limit, so a message that is too long doesn't look like one of exactly
        // the limit.
        std::string buffer(webrequest::maximumSocketMessageBytes + 1, '\0');
        for (;;) {
            GError* error = nullptr;
            gssize got =
                g_socket_receive_with_blocking(socket, buffer.data(), buffer.size(), FALSE, nullptr, &error);
            GErrorHandle failure(error);
            if (got < 0 && failure && g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
                break;
            // Zero means the process closed its end; other errors end the channel as well.
            if (got <= 0) {
                closeChannel(socket);
                return G_SOURCE_REMOVE;
            }
            if (auto ask =
                    webrequest::readAsk(std::string_view(buffer.data(), static_cast<std::size_t>(got))))
                handle(socket, open, *ask);
            // A handler may have ended the channel (its process went).
            if (!*open) return G_SOURCE_REMOVE;
        }
    }
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        closeChannel(socket);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// A web process starts: it gets one end of a new socket pair and the listeners as they are now.
gboolean contextMessage(WebKitWebContext*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), webprocess::requestChannel) != 0) return FALSE;
    int pair[2];
    // SOCK_SEQPACKET keeps message borders, so one receive gives one ask. On failure no reply is
    // sent, and the process goes on without a socket.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return TRUE;
    GError* error = nullptr;
    auto socket = GObjectRef<GSocket>::adopt(g_socket_new_from_fd(pair[0], &error));
    GErrorHandle failure(error);
    if (!socket) {
        // A failed g_socket_new_from_fd() leaves the descriptor with the caller; on success the
        // GSocket owns it.
        close(pair[0]);
        close(pair[1]);
        return TRUE;
    }
    g_socket_set_blocking(socket.get(), FALSE);
    // The list owns pair[1] and closes it when freed. A copy left open here would hide the
    // process's hang-up from readable().
    auto descriptors = GObjectRef<GUnixFDList>::adopt(g_unix_fd_list_new_from_array(&pair[1], 1));
    auto channel = std::make_unique<Channel>();
    channel->source =
        g_socket_create_source(socket.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(channel->source,
                          G_SOURCE_FUNC(+[](GSocket* socket, GIOCondition condition, gpointer data) {
                              return readable(socket, condition, data);
                          }),
                          nullptr, nullptr);
    g_source_attach(channel->source, nullptr);
    channel->socket = socket;
    // Stored before the main loop runs again, since readable() drops the source of a socket it
    // can't find.
    channels()[socket.get()] = std::move(channel);
    webkit_user_message_send_reply(
        message, webkit_user_message_new_with_fd_list(
                     webprocess::requestChannel,
                     g_variant_new("(@a(ssbbasas))", webrequest::listenersVariant(allListeners())),
                     descriptors.get()));
    return TRUE;
}

// Sends the joined list of all owners, not the change, because a web process replaces the list it
// holds.
void announceListeners() {
    webkit_web_context_send_message_to_all_extensions(
        webkit_web_context_get_default(),
        webkit_user_message_new(
            webprocess::requestListeners,
            g_variant_new("(@a(ssbbasas))", webrequest::listenersVariant(allListeners()))));
}

}  // namespace

void prepare(WebKitWebContext* context) {
    g_signal_connect(context, "user-message-received", G_CALLBACK(contextMessage), nullptr);
}

void setHandler(const void* owner, Handler handler) { owners()[owner].handler = std::move(handler); }

void removeHandler(const void* owner) {
    auto found = owners().find(owner);
    if (found == owners().end()) return;
    // Read before the erase, which ends the entry; announcing after it leaves this owner's filters
    // out.
    bool hadListeners = !found->second.listeners.empty();
    owners().erase(found);
    if (hadListeners) announceListeners();
}

void setListeners(const void* owner, std::vector<webrequest::ListenerFilter> listeners) {
    auto& held = owners()[owner];
    // Going from none to none is not announced, but clearing a list that had filters is.
    if (held.listeners.empty() && listeners.empty()) return;
    held.listeners = std::move(listeners);
    announceListeners();
}

}  // namespace mirl::WebRequestChannel
