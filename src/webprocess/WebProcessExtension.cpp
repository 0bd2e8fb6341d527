// The browser's part of every web process. It knows what the browser process can't learn from
// WebKitGTK: which frame a message of the browser's scripts, a form submission or a script run
// belongs to, with that frame's origin. It runs in the web process, so it links none of the
// browser's layers.
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/extensions/WebRequestMessages.h"
#include "platform/GLibHandle.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl::webprocess {

namespace {

// Both live as long as the process.
WebKitWebProcessExtension* processExtension = nullptr;
WebKitScriptWorld* browserWorld = nullptr;
WebKitScriptWorld* credentialsWorld = nullptr;
// The browser's wrapper of the page's window and dialog functions (a function expression), as the
// browser hands it over at start; empty when it didn't.
std::string frameCallsScript;

// The extensions' API (a function expression), and the worlds of their content scripts by name,
// each with the extension's key, as the browser names them.
std::string extensionAPIScript;
std::unordered_map<std::string, std::string> extensionWorldKeys;
// Each extension's data for its API, by key.
std::unordered_map<std::string, std::string> extensionDataByKey;
// The address of each extension's background page (not a worker's host), by key, and the page of
// this process that shows it: the extension's other pages in this process reach its window.
std::unordered_map<std::string, std::string> backgroundAddressByKey;
std::unordered_map<std::string, guint64> backgroundPageByKey;
std::unordered_map<std::string, WebKitScriptWorld*> extensionWorldsByName;

// Stored notification choices, origin to allowed: the browser's latest table, and the one the
// engine was given as this process started.
using NotificationTable = std::unordered_map<std::string, bool>;
NotificationTable storedNotificationPermissions;
NotificationTable engineNotificationPermissions;

NotificationTable notificationTable(GVariantIter* entries) {
    NotificationTable table;
    const char* origin = nullptr;
    gboolean allowed = FALSE;
    while (g_variant_iter_next(entries, "{&sb}", &origin, &allowed))
        table.insert_or_assign(origin, allowed != FALSE);
    g_variant_iter_free(entries);
    return table;
}

// A frame the extension has seen, held weakly: WebKit drops the object with the frame.
class KnownFrame {
public:
    KnownFrame(WebKitFrame* frame, guint64 pageID) : pageID_(pageID) { g_weak_ref_init(&frame_, frame); }
    ~KnownFrame() { g_weak_ref_clear(&frame_); }
    KnownFrame(const KnownFrame&) = delete;
    KnownFrame& operator=(const KnownFrame&) = delete;

    GObjectRef<WebKitFrame> frame() {
        return GObjectRef<WebKitFrame>::adopt(WEBKIT_FRAME(g_weak_ref_get(&frame_)));
    }
    guint64 pageID() const { return pageID_; }
    // The document whose navigation the browser was last told of: its id and address.
    const std::string& told() const { return told_; }
    void setTold(std::string told) { told_ = std::move(told); }
    // The address of the navigation whose start the browser was told of, until its document came.
    const std::string& announced() const { return announced_; }
    void setAnnounced(std::string announced) { announced_ = std::move(announced); }

private:
    GWeakRef frame_;
    guint64 pageID_;
    std::string told_;
    std::string announced_;
};

// While the extension itself makes a frame's window of the browser's world, to learn which frame
// a request is for, the document there is the frame's first, empty one: no one is told of it.
bool makingWindows = false;

std::unordered_map<guint64, std::unique_ptr<KnownFrame>>& knownFrames() {
    static std::unordered_map<guint64, std::unique_ptr<KnownFrame>> frames;
    return frames;
}

// A new document's id: 32 upper-case hex digits, from random bytes.
std::string newDocumentID() {
    GCharHandle uuid(g_uuid_string_random());
    std::string id;
    for (const char* at = uuid.get(); *at; ++at)
        if (*at != '-') id += g_ascii_toupper(*at);
    return id;
}

KnownFrame& remember(WebKitFrame* frame, guint64 pageID) {
    auto& frames = knownFrames();
    auto found = frames.find(webkit_frame_get_id(frame));
    if (found != frames.end() && found->second->frame().get() == frame) return *found->second;
    // Frames that are gone are forgotten now and then, so the table stays small.
    if (frames.size() >= 256) std::erase_if(frames, [](auto& entry) { return !entry.second->frame(); });
    return *frames.insert_or_assign(webkit_frame_get_id(frame), std::make_unique<KnownFrame>(frame, pageID))
                .first->second;
}

// The id of the document a frame shows now, which extensions name it by. It is kept on the
// document's window in the browser's world, which each new document gets afresh and which no
// page or extension reaches, so every world of the document tells the same id whenever it
// starts.
std::string documentIDOf(WebKitFrame* frame) {
    auto context =
        GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, browserWorld));
    constexpr const char* name = "__mirlDocumentID";
    auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    auto held = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(global.get(), name));
    jsc_context_clear_exception(context.get());
    if (held && jsc_value_is_string(held.get())) {
        GCharHandle text(jsc_value_to_string(held.get()));
        if (text) return text.get();
    }
    std::string id = newDocumentID();
    auto value = GObjectRef<JSCValue>::adopt(jsc_value_new_string(context.get(), id.c_str()));
    jsc_value_object_define_property_data(global.get(), name, JSCValuePropertyFlags(0), value.get());
    jsc_context_clear_exception(context.get());
    return id;
}

// The frame of a page showing the document of that id.
GObjectRef<WebKitFrame> documentFrame(WebKitWebPage* page, const std::string& documentID) {
    if (documentID.empty()) return {};
    for (auto& [id, known] : knownFrames()) {
        if (known->pageID() != webkit_web_page_get_id(page)) continue;
        if (auto frame = known->frame(); frame && documentIDOf(frame.get()) == documentID) return frame;
    }
    return {};
}

// Tells the browser of the document a frame other than the main one shows, once per document.
void tellOfDocument(WebKitWebPage* page, WebKitFrame* frame);

// The origin of the frame's document as the browser's world sees it, which the page can't
// change: "null" for an opaque one. Read by the engine's own expression for it, since the frame's
// address alone can't tell an inherited or sandboxed origin.
std::string originOf(JSCContext* context) {
    auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context, "self.origin", -1));
    jsc_context_clear_exception(context);
    if (!value || !jsc_value_is_string(value.get())) return "null";
    GCharHandle text(jsc_value_to_string(value.get()));
    return text ? text.get() : "null";
}

void send(WebKitWebPage* page, const char* name, GVariant* parameters) {
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr, nullptr,
                                         nullptr);
}

// Who calls `mirl.postMessage` in one frame's world, and which of the browser's worlds that is.
struct Sender {
    guint64 pageID;
    guint64 frameID;
    bool mainFrame;
    bool credentials = false;
};

void postMessage(GPtrArray* arguments, Sender* sender) {
    if (arguments->len < 1) return;
    auto* name = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
    if (!jsc_value_is_string(name)) return;
    WebKitWebPage* page = webkit_web_process_extension_get_page(processExtension, sender->pageID);
    if (!page) return;
    JSCContext* context = jsc_value_get_context(name);
    GCharHandle nameText(jsc_value_to_string(name));
    // The password scripts' world posts password messages only.
    if (sender->credentials && g_strcmp0(nameText.get(), credentialsMessageName) != 0) return;
    std::string body = "null";
    if (arguments->len > 1) {
        GCharHandle json(jsc_value_to_json(static_cast<JSCValue*>(g_ptr_array_index(arguments, 1)), 0));
        // A value JSON can't hold (a cycle) sends nothing.
        if (jsc_context_get_exception(context)) return;
        if (json) body = json.get();
    }
    if (body.size() > maximumMessageBytes) return;
    send(page, sender->credentials ? credentialsMessage : scriptMessage,
         g_variant_new(scriptMessageType, nameText.get(), body.c_str(), sender->frameID, sender->mainFrame,
                       originOf(context).c_str()));
}

// A new document's window in the browser's world: the browser's scripts get their way to
// send messages, bound to this frame.
void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    guint64 pageID = webkit_web_page_get_id(page);
    remember(frame, pageID);
    auto context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto* sender = new Sender{pageID, webkit_frame_get_id(frame), webkit_frame_is_main_frame(frame) != FALSE,
                              world == credentialsWorld};
    auto post = GObjectRef<JSCValue>::adopt(jsc_value_new_function_variadic(
        context.get(), "postMessage", G_CALLBACK(postMessage), sender,
        [](gpointer data) { delete static_cast<Sender*>(data); }, G_TYPE_NONE));
    auto object = GObjectRef<JSCValue>::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
    // Read-only, but a document opened again gets its object again.
    auto flags = JSCValuePropertyFlags(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE);
    jsc_value_object_define_property_data(object.get(), "postMessage", flags, post.get());
    auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    jsc_value_object_define_property_data(global.get(), scriptObjectName, flags, object.get());
    if (world == browserWorld) tellOfDocument(page, frame);
}

// Who calls an extension's API: the frame and world of the call, and the extension.
struct ExtensionCaller {
    guint64 pageID;
    guint64 frameID;
    bool mainFrame;
    WebKitScriptWorld* world;
    std::string key;
    bool contentScript;
    std::string documentID;
};

// A call waiting for the browser's answer, which settles its promise.
struct PendingExtensionCall {
    GObjectRef<JSCValue> resolve;
    GObjectRef<JSCValue> reject;
};

void settle(PendingExtensionCall* pending, bool succeeded, const char* text) {
    JSCValue* settle = succeeded ? pending->resolve.get() : pending->reject.get();
    auto result =
        GObjectRef<JSCValue>::adopt(jsc_value_function_call(settle, G_TYPE_STRING, text, G_TYPE_NONE));
    jsc_context_clear_exception(jsc_value_get_context(settle));
    delete pending;
}

void extensionCallAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingExtensionCall*>(data);
    GError* error = nullptr;
    auto reply = GObjectRef<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
    if (!reply) {
        GErrorHandle failure(error);
        return settle(pending, false, failure ? failure->message : "The browser did not answer.");
    }
    GVariant* parameters = webkit_user_message_get_parameters(reply.get());
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(extensionCallReplyType)))
        return settle(pending, false, "The browser did not answer.");
    gboolean succeeded = FALSE;
    const char* text = nullptr;
    g_variant_get(parameters, "(b&s)", &succeeded, &text);
    settle(pending, succeeded != FALSE, text);
}

// Whether the user just used the frame (a click, a key), read in the browser's world, where
// neither the page nor the extension can redefine it.
gboolean userActivated(WebKitFrame* frame) {
    auto context =
        GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, browserWorld));
    auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(
        context.get(), "!!(navigator.userActivation && navigator.userActivation.isActive)", -1));
    jsc_context_clear_exception(context.get());
    return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

// The API's one way to the browser: the call's JSON, settled through `resolve` or `reject`.
void callExtension(const char* body, JSCValue* resolve, JSCValue* reject, ExtensionCaller* caller) {
    if (!body || !resolve || !reject || !jsc_value_is_function(resolve) || !jsc_value_is_function(reject))
        return;
    auto* pending =
        new PendingExtensionCall{GObjectRef<JSCValue>::retain(resolve), GObjectRef<JSCValue>::retain(reject)};
    if (strlen(body) > maximumMessageBytes) return settle(pending, false, "The extension call is too large.");
    WebKitWebPage* page = webkit_web_process_extension_get_page(processExtension, caller->pageID);
    GObjectRef<WebKitFrame> frame;
    if (auto known = knownFrames().find(caller->frameID); known != knownFrames().end())
        frame = known->second->frame();
    if (!page || !frame) return settle(pending, false, "The calling frame is gone.");
    auto context = GObjectRef<JSCContext>::adopt(
        webkit_frame_get_js_context_for_script_world(frame.get(), caller->world));
    const char* address = webkit_frame_get_uri(frame.get());
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(
            extensionCall, g_variant_new(extensionCallType, caller->key.c_str(), caller->contentScript, body,
                                         caller->frameID, caller->mainFrame, originOf(context.get()).c_str(),
                                         address ? address : "", userActivated(frame.get()),
                                         caller->world == browserWorld || !caller->contentScript
                                             ? ""
                                             : webkit_script_world_get_name(caller->world),
                                         caller->documentID.c_str())),
        nullptr, extensionCallAnswered, pending);
}

JSCValue* newCallFunction(JSCContext* context, ExtensionCaller* caller) {
    return jsc_value_new_function(
        context, "call", G_CALLBACK(callExtension), caller,
        [](gpointer data) { delete static_cast<ExtensionCaller*>(data); }, G_TYPE_NONE, 3, G_TYPE_STRING,
        JSC_TYPE_VALUE, JSC_TYPE_VALUE);
}

// A world of an extension's user scripts gets only its way to the browser, bound to this frame:
// their runtime, which the browser injects there, builds on it.
void installUserScriptCall(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           const std::string& key) {
    remember(frame, webkit_web_page_get_id(page));
    auto context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto* caller = new ExtensionCaller{webkit_web_page_get_id(page),
                                       webkit_frame_get_id(frame),
                                       webkit_frame_is_main_frame(frame) != FALSE,
                                       world,
                                       key,
                                       true,
                                       documentIDOf(frame)};
    auto call = GObjectRef<JSCValue>::adopt(newCallFunction(context.get(), caller));
    auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    jsc_value_object_define_property_data(global.get(), "__mirlUserScriptCall",
                                          JSC_VALUE_PROPERTY_CONFIGURABLE, call.get());
}

// The address of the background page that an extension's data names, empty for none.
// Read in the context of the extension's own page that asks: websites' processes never read it.
std::string backgroundAddressIn(JSCContext* reader, const std::string& key, const char* data) {
    auto value = GObjectRef<JSCValue>::adopt(jsc_value_new_from_json(reader, data));
    std::string address;
    if (value && jsc_value_is_object(value.get())) {
        auto page = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(value.get(), "backgroundPage"));
        auto path = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(value.get(), "background"));
        if (page && jsc_value_is_boolean(page.get()) && jsc_value_to_boolean(page.get()) && path &&
            jsc_value_is_string(path.get())) {
            GCharHandle text(jsc_value_to_string(path.get()));
            address = std::string(extensionSchemePrefix) + key + "/" + text.get();
        }
    }
    jsc_context_clear_exception(reader);
    return address;
}

// The window of the extension's background page where this process shows it, else none.
JSCValue* backgroundWindow(std::string* key) {
    auto address = backgroundAddressByKey.find(*key);
    auto shown = backgroundPageByKey.find(*key);
    if (address == backgroundAddressByKey.end() || shown == backgroundPageByKey.end()) return nullptr;
    WebKitWebPage* page = webkit_web_process_extension_get_page(processExtension, shown->second);
    // The engine names no other way to a page's main frame in the web process.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = page ? webkit_web_page_get_main_frame(page) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    const char* uri = frame ? webkit_frame_get_uri(frame) : nullptr;
    if (!uri || address->second != uri) return nullptr;
    auto context = GObjectRef<JSCContext>::adopt(
        webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default()));
    return jsc_context_get_global_object(context.get());
}

// Gives a new document's window in an extension's world its API, bound to this frame.
void installExtensionAPI(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                         const std::string& key, bool contentScript) {
    if (extensionAPIScript.empty()) return;
    remember(frame, webkit_web_page_get_id(page));
    auto context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto api = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(
        context.get(), extensionAPIScript.c_str(), static_cast<gssize>(extensionAPIScript.size())));
    if (!api || !jsc_value_is_function(api.get())) {
        jsc_context_clear_exception(context.get());
        return;
    }
    auto* caller = new ExtensionCaller{webkit_web_page_get_id(page),
                                       webkit_frame_get_id(frame),
                                       webkit_frame_is_main_frame(frame) != FALSE,
                                       world,
                                       key,
                                       contentScript,
                                       documentIDOf(frame)};
    auto call = GObjectRef<JSCValue>::adopt(newCallFunction(context.get(), caller));
    auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    auto data = extensionDataByKey.find(key);
    // The extension's own pages reach its background's window; its content scripts, in websites'
    // pages, never do.
    GObjectRef<JSCValue> background;
    if (!contentScript) {
        const std::string address =
            data == extensionDataByKey.end() ? "" : backgroundAddressIn(context.get(), key, data->second.c_str());
        if (address.empty())
            backgroundAddressByKey.erase(key);
        else
            backgroundAddressByKey[key] = address;
        const char* uri = webkit_frame_get_uri(frame);
        if (webkit_frame_is_main_frame(frame) && uri && !address.empty() && address == uri)
            backgroundPageByKey[key] = webkit_web_page_get_id(page);
        background = GObjectRef<JSCValue>::adopt(jsc_value_new_function(
            context.get(), "background", G_CALLBACK(backgroundWindow), new std::string(key),
            [](gpointer data) { delete static_cast<std::string*>(data); }, JSC_TYPE_VALUE, 0));
    } else {
        background = GObjectRef<JSCValue>::adopt(jsc_value_new_null(context.get()));
    }
    auto done = GObjectRef<JSCValue>::adopt(jsc_value_function_call(
        api.get(), JSC_TYPE_VALUE, global.get(), JSC_TYPE_VALUE, call.get(), G_TYPE_BOOLEAN, contentScript,
        G_TYPE_STRING, key.c_str(), G_TYPE_STRING,
        data == extensionDataByKey.end() ? "null" : data->second.c_str(), JSC_TYPE_VALUE, background.get(),
        G_TYPE_NONE));
    jsc_context_clear_exception(context.get());
}

void extensionWorldObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                 gpointer) {
    auto found = extensionWorldKeys.find(webkit_script_world_get_name(world));
    if (found == extensionWorldKeys.end()) return;
    // The extension hears of the frame's document before its scripts there call it.
    tellOfDocument(page, frame);
    if (found->first.starts_with(userScriptWorldPrefix))
        installUserScriptCall(world, page, frame, found->second);
    else
        installExtensionAPI(world, page, frame, found->second, true);
}

void addExtensionWorld(const std::string& name, const std::string& key) {
    if (extensionWorldKeys.contains(name)) return;
    extensionWorldKeys.emplace(name, key);
    // Lives as long as the process, like the browser's own worlds.
    WebKitScriptWorld* world = webkit_script_world_new_with_name(name.c_str());
    extensionWorldsByName.emplace(name, world);
    g_signal_connect(world, "window-object-cleared", G_CALLBACK(extensionWorldObjectCleared), nullptr);
}

void addExtensionData(GVariantIter* entries) {
    const char* key = nullptr;
    const char* data = nullptr;
    while (g_variant_iter_next(entries, "{&s&s}", &key, &data)) extensionDataByKey[key] = data;
    g_variant_iter_free(entries);
}

void addExtensionWorlds(GVariantIter* entries) {
    const char* name = nullptr;
    const char* key = nullptr;
    while (g_variant_iter_next(entries, "{&s&s}", &name, &key)) addExtensionWorld(name, key);
    g_variant_iter_free(entries);
}

// The key of a document on an extension's own address, in lower case; empty for any other.
std::string extensionKeyOf(WebKitFrame* frame) {
    const char* address = webkit_frame_get_uri(frame);
    std::string_view text = address ? address : "";
    if (!text.starts_with(extensionSchemePrefix)) return "";
    text.remove_prefix(strlen(extensionSchemePrefix));
    return std::string(text.substr(0, text.find_first_of("/?#")));
}

// The frame that a note of the page's world belongs to.
struct CallingFrame {
    guint64 pageID;
    guint64 frameID;
    bool mainFrame;
};

void noteFrameCall(const char* kind, gboolean starting, CallingFrame* calling) {
    if (!kind) return;
    WebKitWebPage* page = webkit_web_process_extension_get_page(processExtension, calling->pageID);
    if (!page) return;
    std::string origin = "null";
    if (auto known = knownFrames().find(calling->frameID); known != knownFrames().end())
        if (auto frame = known->second->frame()) {
            // The browser's world reads the origin: the page's own world could redefine it.
            auto context = GObjectRef<JSCContext>::adopt(
                webkit_frame_get_js_context_for_script_world(frame.get(), browserWorld));
            origin = originOf(context.get());
        }
    send(page, frameCall,
         g_variant_new(frameCallType, kind, starting, calling->frameID, calling->mainFrame, origin.c_str()));
}

// The stored notification choice of the calling frame's site, "" when the engine's answer stands.
// Only a page's main frame reads it: a frame's own origin has no say in the browser.
char* storedNotificationPermission(CallingFrame* calling) {
    if (!calling->mainFrame) return g_strdup("");
    WebKitWebPage* page = webkit_web_process_extension_get_page(processExtension, calling->pageID);
    // The engine names no other way to a page's main frame in the web process.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = page ? webkit_web_page_get_main_frame(page) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!frame || webkit_frame_get_id(frame) != calling->frameID) return g_strdup("");
    auto context =
        GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, browserWorld));
    std::string origin = originOf(context.get());
    if (auto entry = storedNotificationPermissions.find(origin); entry != storedNotificationPermissions.end())
        return g_strdup(entry->second ? "granted" : "denied");
    // The engine still holds a choice that has since been taken back.
    if (engineNotificationPermissions.contains(origin)) return g_strdup("default");
    return g_strdup("");
}

// A new document's window in the page's world: its window and dialog functions note their frame
// before and after each call, and its notification permission reads the stored choice.
void pageWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    remember(frame, webkit_web_page_get_id(page));
    tellOfDocument(page, frame);
    // An extension's own documents run its API in their page world, before their scripts.
    if (auto key = extensionKeyOf(frame); !key.empty()) installExtensionAPI(world, page, frame, key, false);
    if (frameCallsScript.empty()) return;
    auto context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto wrap = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(
        context.get(), frameCallsScript.c_str(), static_cast<gssize>(frameCallsScript.size())));
    auto apply = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), "Reflect.apply", -1));
    if (!wrap || !jsc_value_is_function(wrap.get()) || !apply || !jsc_value_is_function(apply.get())) {
        jsc_context_clear_exception(context.get());
        return;
    }
    auto* calling = new CallingFrame{webkit_web_page_get_id(page), webkit_frame_get_id(frame),
                                     webkit_frame_is_main_frame(frame) != FALSE};
    auto note = GObjectRef<JSCValue>::adopt(jsc_value_new_function(
        context.get(), "note", G_CALLBACK(noteFrameCall), calling,
        [](gpointer data) { delete static_cast<CallingFrame*>(data); }, G_TYPE_NONE, 2, G_TYPE_STRING,
        G_TYPE_BOOLEAN));
    auto stored = GObjectRef<JSCValue>::adopt(jsc_value_new_function(
        context.get(), "stored", G_CALLBACK(storedNotificationPermission), new CallingFrame(*calling),
        [](gpointer data) { delete static_cast<CallingFrame*>(data); }, G_TYPE_STRING, 0));
    auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    auto done = GObjectRef<JSCValue>::adopt(
        jsc_value_function_call(wrap.get(), JSC_TYPE_VALUE, global.get(), JSC_TYPE_VALUE, note.get(),
                                JSC_TYPE_VALUE, apply.get(), JSC_TYPE_VALUE, stored.get(), G_TYPE_NONE));
    jsc_context_clear_exception(context.get());
}

void willSubmitForm(WebKitWebFormManager*, JSCValue* form, WebKitFrame* source, WebKitFrame* target,
                    gpointer data) {
    auto* page = static_cast<WebKitWebPage*>(data);
    send(
        page, formSubmission,
        g_variant_new(formSubmissionType, static_cast<guint64>(webkit_frame_get_id(source)),
                      webkit_frame_is_main_frame(source), originOf(jsc_value_get_context(form)).c_str(),
                      static_cast<guint64>(webkit_frame_get_id(target)), webkit_frame_is_main_frame(target)));
}

void evaluate(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    const bool inMainFrame = g_strcmp0(webkit_user_message_get_name(message), evaluateInMainFrame) == 0;
    auto reply = [&](bool found, bool ran, const std::string& text, guint64 frameID, bool mainFrame,
                     const std::string& origin) {
        webkit_user_message_send_reply(
            message, webkit_user_message_new(inMainFrame ? evaluateInMainFrame : evaluateInFrame,
                                             g_variant_new(evaluateInFrameReplyType, found, ran, text.c_str(),
                                                           frameID, mainFrame, origin.c_str())));
    };
    const char* type = inMainFrame ? evaluateInMainFrameType : evaluateInFrameType;
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(type)))
        return reply(false, false, "", 0, false, "");
    guint64 frameID = 0;
    const char* script = nullptr;
    GObjectRef<WebKitFrame> frame;
    WebKitScriptWorld* world = browserWorld;
    if (inMainFrame) {
        const char* worldName = nullptr;
        g_variant_get(parameters, "(&ss)", &worldName, &script);
        if (!*worldName)
            world = webkit_script_world_get_default();
        else if (g_strcmp0(worldName, credentialsWorldName) == 0)
            world = credentialsWorld;
        else if (g_strcmp0(worldName, scriptWorldName) != 0)
            world = nullptr;
        // The engine names no other way to a page's main frame in the web process.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        frame = GObjectRef<WebKitFrame>::retain(webkit_web_page_get_main_frame(page));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (frame) frameID = webkit_frame_get_id(frame.get());
    } else {
        g_variant_get(parameters, type, &frameID, &script);
        auto known = knownFrames().find(frameID);
        if (known != knownFrames().end() && known->second->pageID() == webkit_web_page_get_id(page))
            frame = known->second->frame();
    }
    GCharHandle scriptText(const_cast<char*>(script));
    if (!frame || !world) return reply(false, false, "", frameID, false, "");

    auto context =
        GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame.get(), world));
    auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), scriptText.get(), -1));
    bool mainFrame = webkit_frame_is_main_frame(frame.get());
    if (JSCException* exception = jsc_context_get_exception(context.get())) {
        std::string text = jsc_exception_get_message(exception) ? jsc_exception_get_message(exception) : "";
        jsc_context_clear_exception(context.get());
        return reply(true, false, text, frameID, mainFrame, originOf(context.get()));
    }
    GCharHandle json(value && !jsc_value_is_undefined(value.get()) ? jsc_value_to_json(value.get(), 0)
                                                                   : nullptr);
    // A value the engine can't write (nested too deep) fails as the engine's own way fails it.
    if (JSCException* exception = jsc_context_get_exception(context.get()); exception && inMainFrame) {
        std::string text = jsc_exception_get_message(exception) ? jsc_exception_get_message(exception) : "";
        jsc_context_clear_exception(context.get());
        return reply(true, false, text, frameID, mainFrame, originOf(context.get()));
    }
    jsc_context_clear_exception(context.get());
    std::string text = json ? json.get() : "null";
    // The main frame's value is the one the engine's own way would have handed over, whatever
    // its size.
    if (!inMainFrame && text.size() > maximumMessageBytes) text = "null";
    reply(true, true, text, frameID, mainFrame, originOf(context.get()));
}

// Only the worlds of extensions' content and user scripts, and the extensions' own pages, are
// reached this way.
void evaluateInExtensionWorld(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(evaluateInWorldType))) return;
    guint64 frameID = 0;
    const char* worldName = nullptr;
    const char* script = nullptr;
    g_variant_get(parameters, "(t&s&s)", &frameID, &worldName, &script);
    auto world = extensionWorldsByName.find(worldName);
    // No world named: the page of a frame that shows an extension's own address.
    if (*worldName && world == extensionWorldsByName.end()) return;
    auto known = knownFrames().find(frameID);
    if (known == knownFrames().end() || known->second->pageID() != webkit_web_page_get_id(page)) return;
    auto frame = known->second->frame();
    if (!frame || (!*worldName && extensionKeyOf(frame.get()).empty())) return;
    auto context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(
        frame.get(), *worldName ? world->second : webkit_script_world_get_default()));
    auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), script, -1));
    jsc_context_clear_exception(context.get());
}

// A message for a frame's content scripts waits for their answer; a frame that goes first, or a
// world without listeners, is no receiving end.
struct PendingDelivery {
    GObjectRef<WebKitUserMessage> message;
    bool answered = false;
};

constexpr const char* noReceivingEnd = "Could not establish connection. Receiving end does not exist.";

void answerDelivery(PendingDelivery* pending, bool succeeded, const char* text) {
    if (pending->answered) return;
    pending->answered = true;
    webkit_user_message_send_reply(
        pending->message.get(),
        webkit_user_message_new(deliverInFrame,
                                g_variant_new(deliverInFrameReplyType, succeeded, text ? text : "")));
}

void deliveryDone(gboolean succeeded, const char* text, PendingDelivery* pending) {
    answerDelivery(pending, succeeded != FALSE, text);
}

void deliverToFrame(WebKitWebPage* page, WebKitUserMessage* message) {
    auto* pending = new PendingDelivery{GObjectRef<WebKitUserMessage>::retain(message)};
    auto finish = [&](bool succeeded, const char* text) {
        answerDelivery(pending, succeeded, text);
        delete pending;
    };
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(deliverInFrameType)))
        return finish(false, noReceivingEnd);
    guint64 frameID = 0;
    gboolean mainFrame = FALSE;
    const char* documentID = nullptr;
    const char* worldName = nullptr;
    const char* body = nullptr;
    const char* sender = nullptr;
    g_variant_get(parameters, "(tb&s&s&s&s)", &frameID, &mainFrame, &documentID, &worldName, &body, &sender);
    auto world = extensionWorldsByName.find(worldName);
    GObjectRef<WebKitFrame> frame;
    if (*documentID) {
        frame = documentFrame(page, documentID);
    } else if (mainFrame) {
        // The engine names no other way to a page's main frame in the web process.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        frame = GObjectRef<WebKitFrame>::retain(webkit_web_page_get_main_frame(page));
        G_GNUC_END_IGNORE_DEPRECATIONS
    } else if (auto known = knownFrames().find(frameID);
               known != knownFrames().end() && known->second->pageID() == webkit_web_page_get_id(page)) {
        frame = known->second->frame();
    }
    // A document in another frame than the one named is no receiving end either.
    if (frame && ((frameID && webkit_frame_get_id(frame.get()) != frameID) ||
                  (mainFrame && !webkit_frame_is_main_frame(frame.get()))))
        frame = {};
    if (world == extensionWorldsByName.end() || !frame) return finish(false, noReceivingEnd);
    auto context = GObjectRef<JSCContext>::adopt(
        webkit_frame_get_js_context_for_script_world(frame.get(), world->second));
    static const char* script =
        "(function (message, sender, done) {"
        "  if (typeof __mirlDeliver !== 'function' || !chrome.runtime.onMessage.hasListeners())"
        "    return done(false, 'Could not establish connection. Receiving end does not exist.');"
        "  __mirlDeliver(JSON.parse(message), JSON.parse(sender)).then("
        "    (answer) => done(true, JSON.stringify(answer === undefined ? null : answer)),"
        "    (error) => done(false, String((error && error.message) || error)));"
        "})";
    auto deliver = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), script, -1));
    if (!deliver || !jsc_value_is_function(deliver.get())) {
        jsc_context_clear_exception(context.get());
        return finish(false, noReceivingEnd);
    }
    // The function owns the pending answer from here: a frame that goes without answering still
    // answers, as no receiving end.
    auto done = GObjectRef<JSCValue>::adopt(jsc_value_new_function(
        context.get(), "done", G_CALLBACK(deliveryDone), pending,
        [](gpointer data) {
            auto* pending = static_cast<PendingDelivery*>(data);
            answerDelivery(pending, false, noReceivingEnd);
            delete pending;
        },
        G_TYPE_NONE, 2, G_TYPE_BOOLEAN, G_TYPE_STRING));
    auto result = GObjectRef<JSCValue>::adopt(jsc_value_function_call(
        deliver.get(), G_TYPE_STRING, body, G_TYPE_STRING, sender, JSC_TYPE_VALUE, done.get(), G_TYPE_NONE));
    jsc_context_clear_exception(context.get());
}

// The frames of a page that the extension has seen and that are still there, its main frame first.
std::vector<std::pair<GObjectRef<WebKitFrame>, KnownFrame*>> framesOf(WebKitWebPage* page) {
    std::vector<std::pair<GObjectRef<WebKitFrame>, KnownFrame*>> frames;
    guint64 pageID = webkit_web_page_get_id(page);
    // The engine names no other way to a page's main frame in the web process.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* main = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (main) frames.emplace_back(GObjectRef<WebKitFrame>::retain(main), &remember(main, pageID));
    std::vector<std::pair<GObjectRef<WebKitFrame>, KnownFrame*>> others;
    for (auto& [id, known] : knownFrames()) {
        if (known->pageID() != pageID) continue;
        auto frame = known->frame();
        if (frame && frame.get() != main) others.emplace_back(std::move(frame), known.get());
    }
    // Frames made earlier have smaller ids: the order the page made them in.
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        return webkit_frame_get_id(a.first.get()) < webkit_frame_get_id(b.first.get());
    });
    for (auto& other : others) frames.push_back(std::move(other));
    return frames;
}

// The frame among `frames` whose window is `frame`'s parent, 0 for none. The parent's window is
// the same object in the browser's world of both frames, which the engine lets one compare even
// where the origins differ.
guint64 parentOf(WebKitFrame* frame,
                 const std::vector<std::pair<GObjectRef<WebKitFrame>, KnownFrame*>>& frames) {
    auto context =
        GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, browserWorld));
    auto parent = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), "window.parent", -1));
    jsc_context_clear_exception(context.get());
    if (!parent || !jsc_value_is_object(parent.get())) return 0;
    for (const auto& [candidate, known] : frames) {
        if (candidate.get() == frame) continue;
        auto theirs = GObjectRef<JSCContext>::adopt(
            webkit_frame_get_js_context_for_script_world(candidate.get(), browserWorld));
        auto same = GObjectRef<JSCValue>::adopt(
            jsc_context_evaluate(theirs.get(), "(function (window) { return window === globalThis; })", -1));
        if (!same || !jsc_value_is_function(same.get())) {
            jsc_context_clear_exception(theirs.get());
            continue;
        }
        auto answer = GObjectRef<JSCValue>::adopt(
            jsc_value_function_call(same.get(), JSC_TYPE_VALUE, parent.get(), G_TYPE_NONE));
        jsc_context_clear_exception(theirs.get());
        if (answer && jsc_value_is_boolean(answer.get()) && jsc_value_to_boolean(answer.get()))
            return webkit_frame_get_id(candidate.get());
    }
    return 0;
}

// A frame's document and its parent as they were when the document came, which its later
// navigation notes are of.
struct NavigatingFrame {
    guint64 pageID = 0;
    guint64 frameID = 0;
    guint64 parentID = 0;
    bool parentMain = false;
    std::string documentID;
    std::string parentDocumentID;
};

void sendFrameNavigation(const char* event, const NavigatingFrame& navigating, const std::string& address) {
    WebKitWebPage* page = webkit_web_process_extension_get_page(processExtension, navigating.pageID);
    if (!page) return;
    send(page, frameNavigation,
         g_variant_new(frameNavigationType, event, navigating.frameID, navigating.parentID,
                       navigating.parentMain, address.c_str(), navigating.documentID.c_str(),
                       navigating.parentDocumentID.c_str()));
}

void noteFrameNavigation(const char* event, NavigatingFrame* navigating) {
    if (g_strcmp0(event, "domContentLoaded") != 0 && g_strcmp0(event, "completed") != 0) return;
    auto known = knownFrames().find(navigating->frameID);
    if (known == knownFrames().end() || known->second->pageID() != navigating->pageID) return;
    auto frame = known->second->frame();
    // The frame went, or shows another document by now.
    if (!frame || documentIDOf(frame.get()) != navigating->documentID) return;
    const char* address = webkit_frame_get_uri(frame.get());
    sendFrameNavigation(event, *navigating, address ? address : "");
}

void tellOfDocument(WebKitWebPage* page, WebKitFrame* frame) {
    // Only extensions hear of it; without any, a page's frames cost nothing more.
    if (webkit_frame_is_main_frame(frame) || extensionDataByKey.empty() || makingWindows) return;
    guint64 pageID = webkit_web_page_get_id(page);
    remember(frame, pageID);
    // Reading the id may make the frame's browser world, whose new window tells of it in turn.
    std::string documentID = documentIDOf(frame);
    const char* uri = webkit_frame_get_uri(frame);
    std::string address = uri ? uri : "";
    KnownFrame& known = remember(frame, pageID);
    std::string told = documentID + " " + address;
    if (known.told() == told) return;
    known.setTold(std::move(told));
    auto frames = framesOf(page);
    auto* navigating = new NavigatingFrame{pageID, webkit_frame_get_id(frame), parentOf(frame, frames)};
    navigating->documentID = documentID;
    for (const auto& [candidate, entry] : frames)
        if (navigating->parentID && webkit_frame_get_id(candidate.get()) == navigating->parentID) {
            navigating->parentMain = webkit_frame_is_main_frame(candidate.get()) != FALSE;
            navigating->parentDocumentID = documentIDOf(candidate.get());
        }
    // A navigation whose start went unseen (the frame's own script, a link in it) starts now; so
    // does one after a told load that failed.
    auto withoutFragment = [](const std::string& url) { return url.substr(0, url.find('#')); };
    if (withoutFragment(known.announced()) != withoutFragment(address)) {
        NavigatingFrame starting = *navigating;
        starting.documentID.clear();
        sendFrameNavigation("beforeNavigate", starting, address);
    }
    known.setAnnounced("");
    sendFrameNavigation("committed", *navigating, address);
    // The document's own events, heard in the browser's world: the page's scripts can neither
    // remove the listeners nor, since only the engine's events count, send them early.
    auto context =
        GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, browserWorld));
    static const char* watch =
        "(function (tell) {"
        "  const when = (target, name, event, already) => {"
        "    if (already()) return tell(event);"
        "    const heard = (happened) => {"
        "      if (!happened.isTrusted) return;"
        "      target.removeEventListener(name, heard);"
        "      tell(event);"
        "    };"
        "    target.addEventListener(name, heard);"
        "  };"
        "  when(document, 'DOMContentLoaded', 'domContentLoaded', () => document.readyState !== 'loading');"
        "  when(window, 'load', 'completed', () => document.readyState === 'complete');"
        "})";
    auto watcher = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), watch, -1));
    if (!watcher || !jsc_value_is_function(watcher.get())) {
        jsc_context_clear_exception(context.get());
        delete navigating;
        return;
    }
    auto tell = GObjectRef<JSCValue>::adopt(jsc_value_new_function(
        context.get(), "tell", G_CALLBACK(noteFrameNavigation), navigating,
        [](gpointer data) { delete static_cast<NavigatingFrame*>(data); }, G_TYPE_NONE, 1, G_TYPE_STRING));
    auto done = GObjectRef<JSCValue>::adopt(
        jsc_value_function_call(watcher.get(), JSC_TYPE_VALUE, tell.get(), G_TYPE_NONE));
    jsc_context_clear_exception(context.get());
}

// The frame a request for a frame's document is for, and the frame it is in, where the page leaves
// no doubt: exactly one frame element among the documents of the page's frames names the request's
// address, and its frame doesn't show that address yet. The engine names no frame with the
// request; a frame not yet known to the extension becomes known as the element's window in the
// browser's world is made.
struct RequestedFrame {
    GObjectRef<WebKitFrame> frame;
    GObjectRef<WebKitFrame> parent;
};

std::optional<RequestedFrame> frameOfDocumentRequest(WebKitWebPage* page, const std::string& url) {
    static const char* named =
        "(function (url) {"
        "  const windows = [];"
        "  for (const element of document.querySelectorAll('iframe, frame'))"
        "    if (element.src.split('#')[0] === url && element.contentWindow) windows.push(element.contentWindow);"
        "  return windows;"
        "})";
    GObjectRef<JSCValue> window;
    GObjectRef<WebKitFrame> parent;
    int found = 0;
    makingWindows = true;
    for (auto& [frame, known] : framesOf(page)) {
        auto context = GObjectRef<JSCContext>::adopt(
            webkit_frame_get_js_context_for_script_world(frame.get(), browserWorld));
        auto look = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), named, -1));
        if (!look || !jsc_value_is_function(look.get())) {
            jsc_context_clear_exception(context.get());
            continue;
        }
        auto windows = GObjectRef<JSCValue>::adopt(jsc_value_function_call(
            look.get(), G_TYPE_STRING, url.substr(0, url.find('#')).c_str(), G_TYPE_NONE));
        if (windows && jsc_value_is_array(windows.get())) {
            auto length = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(windows.get(), "length"));
            int count = length && jsc_value_is_number(length.get()) ? jsc_value_to_int32(length.get()) : 0;
            if (count > 0) {
                found += count;
                window =
                    GObjectRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(windows.get(), 0));
                parent = frame;
            }
        }
        jsc_context_clear_exception(context.get());
    }
    makingWindows = false;
    if (found != 1 || !window) return std::nullopt;
    for (auto& [candidate, known] : framesOf(page)) {
        if (candidate.get() == parent.get()) continue;
        auto theirs = GObjectRef<JSCContext>::adopt(
            webkit_frame_get_js_context_for_script_world(candidate.get(), browserWorld));
        // The address of the document the frame shows, where it is the element's.
        auto same = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(
            theirs.get(), "(function (window) { return window === globalThis ? document.URL : null; })", -1));
        if (!same || !jsc_value_is_function(same.get())) {
            jsc_context_clear_exception(theirs.get());
            continue;
        }
        auto answer = GObjectRef<JSCValue>::adopt(
            jsc_value_function_call(same.get(), JSC_TYPE_VALUE, window.get(), G_TYPE_NONE));
        jsc_context_clear_exception(theirs.get());
        if (!answer || !jsc_value_is_string(answer.get())) continue;
        // A frame that shows the address already may load it again, or another frame may go
        // there: that is left in doubt.
        GCharHandle shown(jsc_value_to_string(answer.get()));
        std::string showing = shown ? shown.get() : "";
        if (showing.substr(0, showing.find('#')) == url.substr(0, url.find('#'))) return std::nullopt;
        return RequestedFrame{candidate, parent};
    }
    return std::nullopt;
}

// A frame other than the main one starts to load a document: the browser hears of the start now,
// with the address asked for.
void announceFrameNavigation(WebKitWebPage* page, const RequestedFrame& requested, const std::string& url) {
    guint64 pageID = webkit_web_page_get_id(page);
    KnownFrame& known = remember(requested.frame.get(), pageID);
    NavigatingFrame navigating{pageID, webkit_frame_get_id(requested.frame.get()),
                               webkit_frame_get_id(requested.parent.get()),
                               webkit_frame_is_main_frame(requested.parent.get()) != FALSE};
    navigating.parentDocumentID = documentIDOf(requested.parent.get());
    known.setAnnounced(url);
    sendFrameNavigation("beforeNavigate", navigating, url);
}

void listFrames(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(tbtsss)"));
    auto frames = framesOf(page);
    for (auto& [frame, known] : frames) {
        auto context = GObjectRef<JSCContext>::adopt(
            webkit_frame_get_js_context_for_script_world(frame.get(), browserWorld));
        const char* address = webkit_frame_get_uri(frame.get());
        bool main = webkit_frame_is_main_frame(frame.get()) != FALSE;
        g_variant_builder_add(&list, "(tbtsss)", static_cast<guint64>(webkit_frame_get_id(frame.get())), main,
                              main ? guint64{0} : parentOf(frame.get(), frames), address ? address : "",
                              originOf(context.get()).c_str(), documentIDOf(frame.get()).c_str());
    }
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new(pageFrames, g_variant_new("(a(tbtsss))", &list)));
}

// An injection on its way: it waits for its document to be far enough, then for its result, which
// may be a promise. Whatever holds it last answers it, as a document that went where it hadn't yet.
struct PendingRun {
    GObjectRef<WebKitUserMessage> message;
    guint64 pageID = 0;
    guint64 frameID = 0;
    bool mainFrame = false;
    std::string documentID;
    WebKitScriptWorld* world = nullptr;
    bool function = false;
    std::string code;
    bool answered = false;

    void answer(bool found, bool succeeded, const std::string& text) {
        if (answered) return;
        answered = true;
        webkit_user_message_send_reply(
            message.get(),
            webkit_user_message_new(runInFrame, g_variant_new(runInFrameReplyType, found, succeeded,
                                                              text.c_str(), frameID, mainFrame)));
    }
    ~PendingRun() { answer(false, false, ""); }
};
using HeldRun = std::shared_ptr<PendingRun>;

void releaseRun(gpointer data) { delete static_cast<HeldRun*>(data); }

// The frame of the run while it still shows the run's document.
GObjectRef<WebKitFrame> frameOfRun(const PendingRun& run) {
    auto known = knownFrames().find(run.frameID);
    if (known == knownFrames().end() || known->second->pageID() != run.pageID) return {};
    auto frame = known->second->frame();
    if (!frame || documentIDOf(frame.get()) != run.documentID) return {};
    return frame;
}

std::string exceptionText(JSCContext* context) {
    JSCException* exception = jsc_context_get_exception(context);
    std::string text = exception && jsc_exception_get_message(exception)
                           ? jsc_exception_get_message(exception)
                           : "The script failed.";
    jsc_context_clear_exception(context);
    return text;
}

void runSettled(gboolean succeeded, JSCValue* value, HeldRun* held) {
    PendingRun& run = **held;
    if (!succeeded) {
        GCharHandle text(value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
        return run.answer(true, false, text ? text.get() : "The script failed.");
    }
    // The engine's own JSON writer: the page may have replaced the world's.
    GCharHandle json(value && !jsc_value_is_undefined(value) && !jsc_value_is_function(value)
                         ? jsc_value_to_json(value, 0)
                         : nullptr);
    if (value) jsc_context_clear_exception(jsc_value_get_context(value));
    std::string text = json ? json.get() : "null";
    run.answer(true, true, text.size() > maximumMessageBytes ? "null" : text);
}

void runNow(HeldRun* held) {
    PendingRun& run = **held;
    auto frame = frameOfRun(run);
    if (!frame) return run.answer(false, false, "");
    auto context =
        GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame.get(), run.world));
    GObjectRef<JSCValue> value;
    if (run.function) {
        std::string wrapped = "(function () {\n" + run.code + "\n})";
        auto body = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), wrapped.c_str(), -1));
        if (!body || !jsc_value_is_function(body.get()))
            return run.answer(true, false, exceptionText(context.get()));
        value = GObjectRef<JSCValue>::adopt(jsc_value_function_call(body.get(), G_TYPE_NONE));
    } else {
        value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), run.code.c_str(), -1));
    }
    if (jsc_context_get_exception(context.get()) || !value)
        return run.answer(true, false, exceptionText(context.get()));
    static const char* settle =
        "(function (value, done) {"
        "  Promise.resolve(value).then((result) => done(true, result),"
        "    (error) => done(false, String((error && error.message) || error)));"
        "})";
    auto waiting = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), settle, -1));
    if (!waiting || !jsc_value_is_function(waiting.get()))
        return run.answer(true, false, exceptionText(context.get()));
    auto done = GObjectRef<JSCValue>::adopt(
        jsc_value_new_function(context.get(), "done", G_CALLBACK(runSettled), new HeldRun(*held), releaseRun,
                               G_TYPE_NONE, 2, G_TYPE_BOOLEAN, JSC_TYPE_VALUE));
    auto result = GObjectRef<JSCValue>::adopt(jsc_value_function_call(
        waiting.get(), JSC_TYPE_VALUE, value.get(), JSC_TYPE_VALUE, done.get(), G_TYPE_NONE));
    jsc_context_clear_exception(context.get());
}

void runInFrameMessage(WebKitWebPage* page, WebKitUserMessage* message) {
    auto* held = new HeldRun(std::make_shared<PendingRun>());
    std::unique_ptr<HeldRun> own(held);
    PendingRun& run = **held;
    run.message = GObjectRef<WebKitUserMessage>::retain(message);
    run.pageID = webkit_web_page_get_id(page);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(runInFrameType))) return;
    const char* documentID = nullptr;
    const char* worldName = nullptr;
    const char* time = nullptr;
    gboolean function = FALSE;
    const char* code = nullptr;
    g_variant_get(parameters, "(t&s&s&sb&s)", &run.frameID, &documentID, &worldName, &time, &function, &code);
    run.documentID = documentID;
    run.function = function != FALSE;
    run.code = code;
    run.world = webkit_script_world_get_default();
    if (*worldName) {
        auto named = extensionWorldsByName.find(worldName);
        // Only an extension's content-script world is reached this way.
        if (named == extensionWorldsByName.end() || named->first.starts_with(userScriptWorldPrefix)) return;
        run.world = named->second;
    }
    auto frame = frameOfRun(run);
    if (!frame) return;
    run.mainFrame = webkit_frame_is_main_frame(frame.get()) != FALSE;
    // The browser's world watches the document: the page can't change what it reads there, and
    // hears of its states first.
    auto watching = GObjectRef<JSCContext>::adopt(
        webkit_frame_get_js_context_for_script_world(frame.get(), browserWorld));
    static const char* wait =
        "(function (time, go) {"
        "  const state = () => document.readyState;"
        "  const ready = () => time === 'document_start' ||"
        "    (time === 'document_end' ? state() !== 'loading' : state() === 'complete');"
        "  if (ready()) return true;"
        "  let gone = false;"
        "  const run = () => { if (!gone) { gone = true; go(); } };"
        "  document.addEventListener('readystatechange', () => { if (ready()) run(); });"
        // Idle comes soon after the document was read, even while its resources still load.
        "  if (time === 'document_idle')"
        "    document.addEventListener('DOMContentLoaded', () => setTimeout(run, 200));"
        "  return false;"
        "})";
    auto waiter = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(watching.get(), wait, -1));
    if (!waiter || !jsc_value_is_function(waiter.get())) {
        jsc_context_clear_exception(watching.get());
        return runNow(held);
    }
    auto go = GObjectRef<JSCValue>::adopt(jsc_value_new_function(
        watching.get(), "go", G_CALLBACK(runNow), new HeldRun(*held), releaseRun, G_TYPE_NONE, 0));
    auto ready = GObjectRef<JSCValue>::adopt(
        jsc_value_function_call(waiter.get(), G_TYPE_STRING, time, JSC_TYPE_VALUE, go.get(), G_TYPE_NONE));
    jsc_context_clear_exception(watching.get());
    if (!ready || !jsc_value_is_boolean(ready.get()) || jsc_value_to_boolean(ready.get())) runNow(held);
}

// The socket to the browser for the extensions' request events (-1 until the browser gave it),
// and the listeners' filters.
int requestSocket = -1;
std::vector<webrequest::ListenerFilter> requestListenerFilters;
std::uint64_t lastAskID = 0;
std::uint64_t lastRequestID = 0;
// The requests that were sent on lately, by address, so that a redirect's next request keeps
// its request's id.
std::unordered_map<std::string, std::uint64_t> recentRequestIDs;
// The frame and the frame it is in of the requests for a frame's document whose frame was known,
// by request id, so that their redirects name them too.
std::unordered_map<std::uint64_t, std::pair<std::int64_t, std::int64_t>> requestFrames;
constexpr std::size_t maximumRecentRequests = 512;

void setRequestListeners(GVariant* listeners) {
    if (auto read = webrequest::readListeners(listeners)) requestListenerFilters = std::move(*read);
}

void requestChannelGiven(GObject* source, GAsyncResult* result, gpointer) {
    auto reply =
        GObjectRef<WebKitUserMessage>::adopt(webkit_web_process_extension_send_message_to_context_finish(
            WEBKIT_WEB_PROCESS_EXTENSION(source), result, nullptr));
    if (!reply) return;
    GUnixFDList* descriptors = webkit_user_message_get_fd_list(reply.get());
    GVariant* parameters = webkit_user_message_get_parameters(reply.get());
    if (!descriptors || g_unix_fd_list_get_length(descriptors) < 1 || !parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(requestChannelReplyType)))
        return;
    int descriptor = g_unix_fd_list_get(descriptors, 0, nullptr);
    if (descriptor < 0) return;
    if (requestSocket >= 0) close(requestSocket);
    requestSocket = descriptor;
    GVariantHandle listeners(g_variant_get_child_value(parameters, 0));
    setRequestListeners(listeners.get());
}

std::int64_t monotonicMilliseconds() { return g_get_monotonic_time() / 1000; }

// Tells the browser of a request, and where it asks, waits on the socket alone until the deadline
// for the answer: none is what the request does when no answer came.
std::optional<webrequest::Answer> tellOfRequest(webrequest::Ask& ask) {
    if (requestSocket < 0) return std::nullopt;
    ask.id = ++lastAskID;
    std::string bytes = webrequest::encodeAsk(ask);
    if (bytes.size() > webrequest::maximumSocketMessageBytes) return std::nullopt;
    if (::send(requestSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL | (ask.wantsAnswer ? 0 : MSG_DONTWAIT)) <
        0)
        return std::nullopt;
    if (!ask.wantsAnswer) return std::nullopt;
    std::int64_t deadline = monotonicMilliseconds() + webrequest::webRequestAnswerDeadlineMilliseconds;
    std::string buffer(webrequest::maximumSocketMessageBytes, '\0');
    for (;;) {
        std::int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) return std::nullopt;
        pollfd waiting{requestSocket, POLLIN, 0};
        int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(waiting.revents & POLLIN)) return std::nullopt;
        ssize_t got = recv(requestSocket, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return std::nullopt;
        // A longer message was cut short: not one of the browser's.
        if (static_cast<std::size_t>(got) > buffer.size()) continue;
        auto answer = webrequest::readAnswer(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        // An answer that came after its own deadline belongs to an earlier ask.
        if (answer && answer->id == ask.id) return answer;
    }
}

webrequest::Headers headersOf(SoupMessageHeaders* headers) {
    webrequest::Headers list;
    if (!headers) return list;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            static_cast<webrequest::Headers*>(data)->emplace_back(name, value);
        },
        &list);
    return list;
}

std::string originOfPage(WebKitWebPage* page) {
    const char* uri = webkit_web_page_get_uri(page);
    if (!uri) return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    std::string origin;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    if (scheme && host && *host) {
        origin = std::string(scheme) + "://" + host;
        if (int port = g_uri_get_port(parsed); port > 0) origin += ":" + std::to_string(port);
    }
    g_uri_unref(parsed);
    return origin;
}

// Every request of the page, just before it leaves: the listeners that name it hear of it, and
// those that decide may stop it, send it elsewhere or change its headers.
gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirectedResponse,
                     gpointer) {
    bool listening = !requestListenerFilters.empty() && requestSocket >= 0;
    if (!listening && extensionDataByKey.empty()) return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || !webrequest::observedScheme(uri)) return FALSE;
    std::string url = uri;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
    const char* pageURI = webkit_web_page_get_uri(page);
    bool mainDocument = pageURI && url == pageURI;
    std::string type = webrequest::resourceTypeOf(accept ? accept : "", mainDocument, url);
    // A redirect goes on with the navigation that started, for the same frame.
    std::optional<RequestedFrame> requested;
    if (type == "sub_frame" && !redirectedResponse && !extensionDataByKey.empty()) {
        requested = frameOfDocumentRequest(page, url);
        if (requested) announceFrameNavigation(page, *requested, url);
    } else if (type == "sub_frame" && redirectedResponse) {
        const char* from = webkit_uri_response_get_uri(redirectedResponse);
        for (auto& [id, known] : knownFrames())
            if (from && known->pageID() == webkit_web_page_get_id(page) && known->announced() == from)
                known->setAnnounced(url);
    }
    if (!listening) return FALSE;
    auto heard = [&](const char* event, bool& blocking, bool& wantsHeaders) {
        bool any = false;
        blocking = wantsHeaders = false;
        for (const auto& listener : requestListenerFilters)
            if (webrequest::listenerHears(listener, event, url, type)) {
                any = true;
                blocking = blocking || listener.blocking;
                wantsHeaders = wantsHeaders || listener.requestHeaders;
            }
        return any;
    };
    webrequest::Ask ask;
    ask.pageID = webkit_web_page_get_id(page);
    ask.url = url;
    const char* method = webkit_uri_request_get_http_method(request);
    ask.method = method ? method : "GET";
    ask.type = type;
    if (type != "main_frame") ask.initiator = originOfPage(page);
    bool blocking = false, wantsHeaders = false;
    const char* from = redirectedResponse ? webkit_uri_response_get_uri(redirectedResponse) : nullptr;
    auto earlier = from ? recentRequestIDs.find(from) : recentRequestIDs.end();
    ask.requestID = earlier != recentRequestIDs.end() ? earlier->second : ++lastRequestID;
    if (recentRequestIDs.size() >= maximumRecentRequests) {
        recentRequestIDs.clear();
        requestFrames.clear();
    }
    recentRequestIDs[url] = ask.requestID;
    if (requested) {
        ask.frameID = static_cast<std::int64_t>(webkit_frame_get_id(requested->frame.get()));
        ask.parentFrameID = webkit_frame_is_main_frame(requested->parent.get())
                                ? 0
                                : static_cast<std::int64_t>(webkit_frame_get_id(requested->parent.get()));
        requestFrames[ask.requestID] = {ask.frameID, ask.parentFrameID};
    } else if (auto frames = requestFrames.find(ask.requestID); frames != requestFrames.end()) {
        std::tie(ask.frameID, ask.parentFrameID) = frames->second;
    }
    if (redirectedResponse) {
        if (from && heard("onBeforeRedirect", blocking, wantsHeaders)) {
            webrequest::Ask redirect = ask;
            redirect.event = "onBeforeRedirect";
            redirect.url = from;
            redirect.redirectURL = url;
            redirect.statusCode =
                static_cast<std::uint16_t>(webkit_uri_response_get_status_code(redirectedResponse));
            redirect.wantsAnswer = false;
            tellOfRequest(redirect);
        }
    }
    // A listener's redirect is a new request to the new address, as in other browsers: its
    // listeners hear of it in turn, a few times at most.
    for (int redirects = 0; redirects < 4 && heard("onBeforeRequest", blocking, wantsHeaders); ++redirects) {
        ask.event = "onBeforeRequest";
        ask.wantsAnswer = blocking;
        auto answer = tellOfRequest(ask);
        if (!answer) break;
        if (answer->cancel) return TRUE;
        if (answer->redirectURL.empty() || answer->redirectURL == url) break;
        // The engine follows the new address as the request's, in the same signal.
        webkit_uri_request_set_uri(request, answer->redirectURL.c_str());
        if (heard("onBeforeRedirect", blocking, wantsHeaders)) {
            webrequest::Ask redirect = ask;
            redirect.event = "onBeforeRedirect";
            redirect.redirectURL = answer->redirectURL;
            redirect.statusCode = 307;
            redirect.wantsAnswer = false;
            tellOfRequest(redirect);
        }
        url = answer->redirectURL;
        ask.url = url;
        recentRequestIDs[url] = ask.requestID;
        if (requested) remember(requested->frame.get(), ask.pageID).setAnnounced(url);
        if (!webrequest::observedScheme(url)) return FALSE;
    }
    if (heard("onBeforeSendHeaders", blocking, wantsHeaders)) {
        ask.event = "onBeforeSendHeaders";
        ask.wantsAnswer = blocking;
        if (wantsHeaders || blocking) ask.requestHeaders = headersOf(headers);
        if (auto answer = tellOfRequest(ask)) {
            if (answer->cancel) return TRUE;
            if (answer->requestHeaders && headers) {
                soup_message_headers_clear(headers);
                for (const auto& [name, value] : *answer->requestHeaders)
                    soup_message_headers_append(headers, name.c_str(), value.c_str());
            }
        }
    }
    if (heard("onSendHeaders", blocking, wantsHeaders)) {
        ask.event = "onSendHeaders";
        ask.wantsAnswer = false;
        ask.requestHeaders = wantsHeaders ? headersOf(headers) : webrequest::Headers{};
        tellOfRequest(ask);
    }
    return FALSE;
}

gboolean userMessageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), deliverInFrame) == 0) {
        deliverToFrame(page, message);
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), pageFrames) == 0) {
        listFrames(page, message);
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), runInFrame) == 0) {
        runInFrameMessage(page, message);
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), evaluateInWorld) == 0) {
        evaluateInExtensionWorld(page, message);
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), evaluateInFrame) != 0 &&
        g_strcmp0(webkit_user_message_get_name(message), evaluateInMainFrame) != 0)
        return FALSE;
    evaluate(page, message);
    return TRUE;
}

// The browser's table of stored notification choices replaces the one held.
gboolean processMessageReceived(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), requestListeners) == 0) {
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(requestListenersType))) {
            GVariantHandle listeners(g_variant_get_child_value(parameters, 0));
            setRequestListeners(listeners.get());
        }
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), extensionWorlds) == 0) {
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(extensionWorldsType))) {
            GVariantIter* entries = nullptr;
            g_variant_get(parameters, extensionWorldsType, &entries);
            addExtensionWorlds(entries);
        }
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), extensionData) == 0) {
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(extensionDataType))) {
            GVariantIter* entries = nullptr;
            g_variant_get(parameters, extensionDataType, &entries);
            addExtensionData(entries);
        }
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), notificationPermissions) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(notificationPermissionsType)))
        return TRUE;
    GVariantIter* entries = nullptr;
    g_variant_get(parameters, notificationPermissionsType, &entries);
    storedNotificationPermissions = notificationTable(entries);
    return TRUE;
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    // The form manager belongs to the page, which outlives the connection.
    g_signal_connect(webkit_web_page_get_form_manager(page, browserWorld), "will-submit-form",
                     G_CALLBACK(willSubmitForm), page);
    g_signal_connect(page, "user-message-received", G_CALLBACK(userMessageReceived), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), nullptr);
}

}  // namespace

}  // namespace mirl::webprocess

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* userData) {
    using namespace mirl::webprocess;
    processExtension = extension;
    auto* data = const_cast<GVariant*>(userData);
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE(initializationType))) {
        char* script = nullptr;
        GVariantIter* entries = nullptr;
        GVariantIter* worlds = nullptr;
        char* api = nullptr;
        GVariantIter* extensions = nullptr;
        g_variant_get(data, initializationType, &script, &entries, &worlds, &api, &extensions);
        frameCallsScript = mirl::GCharHandle(script).get();
        engineNotificationPermissions = notificationTable(entries);
        storedNotificationPermissions = engineNotificationPermissions;
        extensionAPIScript = mirl::GCharHandle(api).get();
        addExtensionWorlds(worlds);
        addExtensionData(extensions);
    }
    browserWorld = webkit_script_world_new_with_name(scriptWorldName);
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(processMessageReceived), nullptr);
    g_signal_connect(browserWorld, "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
    credentialsWorld = webkit_script_world_new_with_name(credentialsWorldName);
    g_signal_connect(credentialsWorld, "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(pageWindowObjectCleared), nullptr);
    webkit_web_process_extension_send_message_to_context(
        extension, webkit_user_message_new(requestChannel, nullptr), nullptr, requestChannelGiven, nullptr);
}
