/*
 * Carries extension calls from web views to the handler of the view's network session, and sends
 * facts about extensions the other way, to the web processes. A call arrives as a user message, is
 * checked and decoded in `received`, and is answered by a reply to that same message, at once on
 * an error or later through the handler's `Reply`. Worlds and runtime data are stored in tables
 * before they are broadcast, so that a web process started later can be given the whole table. The
 * tables are function-local statics shared by all sessions and used without a lock.
 */
#include "web/extensions/ExtensionTransport.h"

#include <map>
#include <set>

#include "core/base/Text.h"
#include "platform/GLibHandle.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl::ExtensionTransport {

namespace {

std::map<WebKitNetworkSession*, Handler>& handlers() {
    static std::map<WebKitNetworkSession*, Handler> table;
    return table;
}

std::map<std::string, std::string>& worlds() {
    static std::map<std::string, std::string> table;
    return table;
}

std::map<std::string, std::string>& extensionData() {
    static std::map<std::string, std::string> table;
    return table;
}

std::set<WebKitWebView*>& listening() {
    static std::set<WebKitWebView*> views;
    return views;
}

// The pointer serves as a set key only and is not dereferenced, as the view is already being
// disposed of.
void viewGone(gpointer, GObject* view) { listening().erase(reinterpret_cast<WebKitWebView*>(view)); }

void answer(WebKitUserMessage* message, bool succeeded, const std::string& text) {
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(webprocess::extensionCall,
                                g_variant_new(webprocess::extensionCallReplyType, succeeded, text.c_str())));
}

// Returning FALSE leaves a message of another name to other handlers of the signal. TRUE claims
// it, and then the reply is either sent here or left to the handler.
gboolean received(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), webprocess::extensionCall) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // The type is checked first because `g_variant_get` below needs a value that matches its
    // format string.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::extensionCallType))) {
        answer(message, false, "The extension call is malformed.");
        return TRUE;
    }
    const char* key = nullptr;
    gboolean contentScript = FALSE;
    const char* body = nullptr;
    guint64 frameID = 0;
    gboolean mainFrame = FALSE;
    const char* origin = nullptr;
    const char* url = nullptr;
    gboolean userActivated = FALSE;
    const char* world = nullptr;
    const char* documentID = nullptr;
    // `&s` borrows the string from the message's parameters, so these pointers hold only as long
    // as the message does.
    g_variant_get(parameters, "(&sb&stb&s&sb&s&s)", &key, &contentScript, &body, &frameID, &mainFrame,
                  &origin, &url, &userActivated, &world, &documentID);
    ExtensionCallSource source{asciiLowercased(key),
                               contentScript != FALSE,
                               frameID,
                               mainFrame != FALSE,
                               origin,
                               url,
                               userActivated != FALSE,
                               world,
                               documentID};
    // Handlers are found by the view's session, so one key loaded in two sessions reaches two
    // different handlers.
    auto handler = handlers().find(webkit_web_view_get_network_session(view));
    if (handler == handlers().end()) {
        answer(message, false, "The extension is not loaded.");
        return TRUE;
    }
    ExtensionCall call;
    try {
        call = decodeExtensionCall(body);
    } catch (const ExtensionCallError& error) {
        answer(message, false, error.what());
        return TRUE;
    }
    // The handler may answer after this signal has returned, so the reply closure keeps its own
    // reference to the message.
    auto held = GObjectRef<WebKitUserMessage>::retain(message);
    // A copy: the handler may replace itself.
    Handler handle = handler->second;
    handle(view, source, call,
           [held](bool succeeded, const std::string& text) { answer(held.get(), succeeded, text); });
    return TRUE;
}

}  // namespace

void setHandler(WebKitNetworkSession* session, Handler handler) { handlers()[session] = std::move(handler); }

void removeHandler(WebKitNetworkSession* session) { handlers().erase(session); }

void listen(WebKitWebView* view) {
    // A second call for the same view stops here, which leaves it with one weak reference and one
    // signal connection.
    if (!listening().insert(view).second) return;
    // Without this, a new view allocated at a freed view's address would count as listening
    // already and its calls would go unheard.
    g_object_weak_ref(G_OBJECT(view), viewGone, nullptr);
    g_signal_connect(view, "user-message-received", G_CALLBACK(received), nullptr);
}

void announceWorld(const std::string& world, const std::string& key) {
    // The first announcement of a world stands: after ("w", "a"), a call with ("w", "b") changes
    // nothing and sends nothing.
    if (worlds().count(world)) return;
    worlds()[world] = key;
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&entries, "{ss}", world.c_str(), key.c_str());
    // This reaches the web processes' extensions that run now. `g_variant_new` ends the builder
    // and takes its contents, so the builder isn't cleared here.
    webkit_web_context_send_message_to_all_extensions(
        webkit_web_context_get_default(),
        webkit_user_message_new(webprocess::extensionWorlds,
                                g_variant_new(webprocess::extensionWorldsType, &entries)));
}

GVariant* worldTable() {
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [world, key] : worlds())
        g_variant_builder_add(&entries, "{ss}", world.c_str(), key.c_str());
    return g_variant_builder_end(&entries);
}

void announceData(const std::string& key, const std::string& data) {
    std::string lower = asciiLowercased(key);
    // `known` refers to the entry in the table, so the assignment below updates the table itself.
    // Keys are lowercased here and in `dataOf`: data announced for "AbC" is found under "abc".
    auto& known = extensionData()[lower];
    // Announcing the same data again sends no message; changed data replaces the old and is sent
    // again.
    if (known == data) return;
    known = data;
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&entries, "{ss}", lower.c_str(), data.c_str());
    webkit_web_context_send_message_to_all_extensions(
        webkit_web_context_get_default(),
        webkit_user_message_new(webprocess::extensionData,
                                g_variant_new(webprocess::extensionDataType, &entries)));
}

std::string dataOf(const std::string& key) {
    auto found = extensionData().find(asciiLowercased(key));
    return found == extensionData().end() ? "null" : found->second;
}

GVariant* dataTable() {
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [key, data] : extensionData())
        g_variant_builder_add(&entries, "{ss}", key.c_str(), data.c_str());
    return g_variant_builder_end(&entries);
}

}  // namespace mirl::ExtensionTransport
