/*
 * Runs browser extensions on WebKit's GLib API: loading one injects its content scripts and style
 * sheets, serves its files and opens its background in a view of its own. Calls from pages and
 * scripts enter at handleCall, which asks the API namespaces first and carries messages and ports
 * itself; replies come back through callbacks, often after a trip to a web process. State per
 * extension sits in loaded_ under the record's id. Work that finishes later holds weak references
 * and ids and looks both up again, because the view, the extension or the runtime may have gone
 * meanwhile.
 */
#include "web/extensions/WebKitExtensionRuntime.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "core/base/AtomicFile.h"
#include "core/base/GLibHandle.h"
#include "core/base/MainQueue.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/extensions/ContentScripts.h"
#include "core/extensions/DeclarativeNetRequest.h"
#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/ExtensionMessages.h"
#include "core/extensions/ExtensionResources.h"
#include "core/extensions/ExtensionTabs.h"
#include "core/extensions/ExtensionCookies.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/sites/PublicSuffix.h"
#include "platform/SystemClock.h"
#include "web/WebContextSetup.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"
#include "web/extensions/ExtensionContentScripts.h"
#include "web/extensions/ExtensionPopupSizing.h"
#include "web/extensions/ExtensionScheme.h"
#include "web/extensions/ExtensionTransport.h"
#include "web/extensions/InsertedStyles.h"
#include "web/extensions/PageFrames.h"
#include "web/extensions/ScriptSyntaxCheck.h"
#include "web/extensions/WebRequestChannel.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl {

namespace {

// A hidden page's timers run at their own pace: a background's intervals would otherwise fire
// a few times a second at most.
void turnOffTimerThrottling(WebKitSettings* settings) {
    // The list is owned here and given back by the unref at the end. Features are matched by
    // identifier, so an engine that has neither of the two simply matches nothing and the settings
    // stay as they were.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        // Points into the feature, which the list keeps alive until it is released after the loop.
        std::string_view identifier = webkit_feature_get_identifier(feature);
        if (identifier == "HiddenPageDOMTimerThrottling" || identifier == "DOMTimersThrottling")
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

// The result borrows the strings' memory: it is valid only while `texts` lives and stays
// unchanged, so callers keep the plan it came from in scope. Two patterns give an array of three
// pointers, an empty vector an array holding just the null.
std::vector<const char*> nullTerminated(const std::vector<std::string>& texts) {
    std::vector<const char*> out;
    for (const auto& text : texts) out.push_back(text.c_str());
    out.push_back(nullptr);
    return out;
}

// What the web processes were told of the extension (see extensionRuntimeData); null before.
JsonValue announcedData(const std::string& key) {
    // Lets regrant and installRegisteredScripts rebuild style sheets from what load announced,
    // without reading the manifest's folder again.
    try {
        return parseJson(ExtensionTransport::dataOf(key));
    } catch (const std::exception&) {
        // Text that doesn't parse counts as nothing announced, so callers get null and not an
        // exception.
        return JsonValue();
    }
}

// What the extension registers at run time, kept apart from its manifest's content scripts.
std::string registeredScriptsOwner(const std::string& key) { return key + " registered"; }

// The engine's scripts for what the grants let the extension's content scripts reach; style
// sheets get the extension's messages (`runtimeData`, see extensionRuntimeData) put in.
ExtensionContentScripts::Scripts contentScripts(const JsonValue& manifest,
                                                const std::filesystem::path& folder, const std::string& key,
                                                const std::vector<std::string>& granted,
                                                const JsonValue& runtimeData) {
    // The whole set is built before it is returned. One unreadable file throws, so a caller never
    // installs half of an extension's scripts: load fails with the error, while regrant and
    // installRegisteredScripts leave in place what was installed before.
    ExtensionContentScripts::Scripts made;
    std::string world = contentScriptWorld(key);
    for (const auto& plan : contentScriptPlans(manifest, granted, {})) {
        // Both arrays point into `plan` and so must not outlive this turn of the loop.
        auto allow = nullTerminated(plan.allowList);
        auto block = nullTerminated(plan.blockList);
        auto frames =
            plan.allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        // The engine's API knows two injection times only, so whatever is not documentStart runs
        // at the document's end.
        auto time = plan.runAt == ContentScriptPlan::RunAt::documentStart
                        ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                        : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
        // Files are added in the order the plan lists them, since a later script may use what an
        // earlier one defined.
        for (const auto& file : plan.scripts) {
            auto source = ExtensionScheme::readFile(folder, file);
            if (!source) throw std::runtime_error("The content script “" + file + "” couldn’t be read.");
            // A main-world script shares the page's own global object. The others go into the
            // world named after the extension's key, the same name that messages and events later
            // use to reach them.
            WebKitUserScript* script =
                plan.mainWorld
                    ? webkit_user_script_new(source->c_str(), frames, time, allow.data(), block.data())
                    : webkit_user_script_new_for_world(source->c_str(), frames, time, world.c_str(),
                                                       allow.data(), block.data());
            // The constructor's reference is handed over together with the function that releases
            // it.
            made.scripts.emplace_back(script, webkit_user_script_unref);
        }
        for (const auto& file : plan.styleSheets) {
            auto read = ExtensionScheme::readFile(folder, file);
            if (!read) throw std::runtime_error("The style sheet “" + file + "” couldn’t be read.");
            auto source = std::optional(localizedStyleSheet(
                *read, runtimeData["messages"], asciiLowercased(key), runtimeData["locale"].asString()));
            // At the user level of the cascade: an ordinary rule of the page itself wins over an
            // ordinary rule of this sheet.
            made.styleSheets.emplace_back(
                webkit_user_style_sheet_new_for_world(source->c_str(), frames, WEBKIT_USER_STYLE_LEVEL_USER,
                                                      world.c_str(), allow.data(), block.data()),
                webkit_user_style_sheet_unref);
        }
    }
    return made;
}

// Hands a message to the listeners of a view's page (an extension's background) or of the
// extension world `world` in it (its content scripts), and answers with their reply as JSON.
void deliverMessage(WebKitWebView* view, const JsonValue& message, const JsonValue& sender,
                    std::function<void(bool, const std::string&)> reply, const char* world = nullptr);

// A message for a background that is still starting waits for its page to load.
struct WaitingMessage {
    // Message and sender are copies, as the caller's own values are gone by the time the load
    // ends.
    JsonValue message;
    JsonValue sender;
    std::function<void(bool, const std::string&)> reply;
    gulong handler = 0;
};

// Also runs when the load failed, because WebKit reports a failed load as finished too. The page
// then has no __mirlDeliver, and deliverMessage answers with the missing receiver's error, so the
// caller still hears something.
void backgroundLoadChanged(WebKitWebView* background, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* waiting = static_cast<WaitingMessage*>(data);
    // Disconnecting makes the delivery happen once. The emission under way still holds the
    // closure, so `waiting` is deleted only after this handler has returned and can be read on the
    // next line.
    g_signal_handler_disconnect(background, waiting->handler);
    deliverMessage(background, waiting->message, waiting->sender, std::move(waiting->reply));
}

// The second way in to deliverMessage, for backgrounds only: sent while the page is loading, a
// message would find no listeners and be refused, although they are about to be added.
void deliverWhenLoaded(WebKitWebView* background, const JsonValue& message, const JsonValue& sender,
                       std::function<void(bool, const std::string&)> reply) {
    if (!webkit_web_view_is_loading(background))
        return deliverMessage(background, message, sender, std::move(reply));
    // Owned by the signal connection: its destroy function deletes it when the handler is
    // disconnected or the view goes.
    auto* waiting = new WaitingMessage{message, sender, std::move(reply)};
    // A background that goes first drops the message; the caller's promise then stays open, as
    // for a message to a background that never answers.
    waiting->handler = g_signal_connect_data(
        background, "load-changed", G_CALLBACK(backgroundLoadChanged), waiting,
        [](gpointer data, GClosure*) { delete static_cast<WaitingMessage*>(data); }, GConnectFlags(0));
}

// Both values travel as JSON text in named arguments, which the engine gives the function body as
// the variables `message` and `sender`; nothing of a message becomes script source. The body runs
// as an async function, which is why it may await the listeners' answer. A null `world` means the
// page's own. `reply` is called later, once, from the completion callback.
void deliverMessage(WebKitWebView* view, const JsonValue& message, const JsonValue& sender,
                    std::function<void(bool, const std::string&)> reply, const char* world) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "message", "s", writeJson(message).c_str());
    g_variant_dict_insert(&dict, "sender", "s", writeJson(sender).c_str());
    // The engine only reads the arguments; their floating reference stays ours to give back.
    GVariantHandle arguments(g_variant_ref_sink(g_variant_dict_end(&dict)));
    using Reply = std::function<void(bool, const std::string&)>;
    // Content scripts without listeners are no receiving end, as in other browsers. (A
    // background's host page relays to its worker, whose listeners it doesn't know.)
    std::string body = std::string("if (typeof __mirlDeliver !== 'function'") +
                       (world ? " || !chrome.runtime.onMessage.hasListeners()" : "") +
                       ")\n"
                       "  throw new Error('Could not establish connection. Receiving end does not exist.');\n"
                       "const answer = await __mirlDeliver(JSON.parse(message), JSON.parse(sender));\n"
                       "return JSON.stringify(answer === undefined ? null : answer);";
    // The length of -1 lets the engine measure the text. The reply moves to the heap for the trip
    // through the C callback, which takes it back into a unique_ptr and so frees it on each way
    // out.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, arguments.get(), world, nullptr, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
            // Filled only when the call gives no value, which is why the handle that frees it is
            // made in that branch.
            GError* error = nullptr;
            auto value = GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, &error));
            if (!value) {
                GErrorHandle failure(error);
                // An exception's text is cut after the first "Error: ", which is 7 characters
                // long, so "Error: Could not establish connection." becomes "Could not establish
                // connection." and a "TypeError: x" becomes "x". A text without it is passed on
                // whole.
                std::string text = failure ? failure->message : "The message was not delivered.";
                // The engine puts the place of the exception before its text.
                if (auto at = text.find("Error: "); at != std::string::npos) text = text.substr(at + 7);
                return (*reply)(false, text);
            }
            // The body returns the result of JSON.stringify, so the value is already JSON text.
            // Listeners that answered undefined come back as "null".
            GCharHandle text(jsc_value_to_string(value.get()));
            (*reply)(true, text ? text.get() : "null");
        },
        new Reply(std::move(reply)));
}

// Hands an event to the listeners of a view's extension world (its page's, without `world`),
// with its arguments as JSON.
void dispatchToView(WebKitWebView* view, const std::string& name, const std::string& arguments,
                    const char* world = nullptr) {
    // `arguments` must already be a JSON array; the page parses it. The event and its arguments go
    // as named values, as in deliverMessage.
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "name", "s", name.c_str());
    g_variant_dict_insert(&dict, "args", "s", arguments.c_str());
    GVariantHandle values(g_variant_ref_sink(g_variant_dict_end(&dict)));
    // No completion callback is given: an event has no answer, and a listener that throws is not
    // reported here. A page without __mirlDispatch passes over the event.
    webkit_web_view_call_async_javascript_function(
        view, "if (typeof __mirlDispatch === 'function') __mirlDispatch(name, JSON.parse(args));", -1,
        values.get(), world, nullptr, nullptr, nullptr, nullptr);
}

// The same for what the user didn't just do: through the web process, since the engine's own
// way runs the script as the user's gesture, which would let the page then do what only the
// user's action allows (turn other extensions off, remove them, ask for permissions).
void dispatchWithoutGesture(WebKitWebView* view, const std::string& name, const std::string& arguments) {
    // Here the arguments become part of the script's source, so they have to be JSON text, which
    // reads as a JavaScript expression. The name alarms.onAlarm with [{"name":"a"}] gives the call
    // __mirlDispatch("alarms.onAlarm", [{"name":"a"}]). writeJson puts the quotes and escapes
    // around the name.
    std::string script = "if (typeof __mirlDispatch === 'function') __mirlDispatch(" +
                         writeJson(JsonValue(name)) + ", " + arguments + ");";
    // Sent without a callback, so nothing tells whether the page heard it.
    webkit_web_view_send_message_to_page(
        view,
        webkit_user_message_new(webprocess::evaluateInMainFrame,
                                g_variant_new(webprocess::evaluateInMainFrameType, "", script.c_str())),
        nullptr, nullptr, nullptr);
}

// Hands a click on the action to the background's listeners, with the tab as JSON.
void dispatchClick(WebKitWebView* background, const std::string& tab) {
    // `tab` is JSON text already; the brackets make it the one-element argument list, {"id":7}
    // becoming [{"id":7}].
    dispatchToView(background, "action.onClicked", "[" + tab + "]");
}

// Runs `task` once the background has loaded: at once when it isn't loading, else when the load
// ends. A background that starts again (its reload) takes what its pages send only once its
// scripts listen; the task goes with the view.
void afterBackgroundLoads(WebKitWebView* background, std::function<void(WebKitWebView*)> task) {
    // A finished page is served within this very call, so a caller must be ready for the task to
    // run before this returns.
    if (!webkit_web_view_is_loading(background)) return task(background);
    struct Waiting {
        std::function<void(WebKitWebView*)> task;
        gulong handler = 0;
    };
    // The connection owns it, so a view that goes before its load ends frees the task without
    // running it.
    auto* waiting = new Waiting{std::move(task)};
    waiting->handler = g_signal_connect_data(
        background, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
            if (event != WEBKIT_LOAD_FINISHED) return;
            auto* waiting = static_cast<Waiting*>(data);
            // The task is moved out and the handler disconnected before it runs: it no longer
            // depends on `waiting`, and a load that the task itself starts doesn't run it again.
            auto task = std::move(waiting->task);
            g_signal_handler_disconnect(view, waiting->handler);
            task(view);
        }),
        waiting, [](gpointer data, GClosure*) { delete static_cast<Waiting*>(data); }, GConnectFlags(0));
}

// What the runtime holds of a view without keeping it alive.
std::shared_ptr<GWeakRef> weakView(WebKitWebView* view) {
    // GLib records the address of a GWeakRef, so it must not be moved or copied. It therefore
    // lives on the heap behind a shared pointer, and copies of that pointer may be kept in ports,
    // listeners and callbacks.
    auto* reference = new GWeakRef;
    g_weak_ref_init(reference, view);
    return std::shared_ptr<GWeakRef>(reference, [](GWeakRef* held) {
        // Unregisters the reference from the view first; freeing the memory alone would leave GLib
        // writing to it when the view goes.
        g_weak_ref_clear(held);
        delete held;
    });
}

// Gives a strong reference, or null once the view is gone. The view can't go away while the caller
// holds the result, so callers keep it in a local for as long as they use the raw pointer.
GObjectRef<WebKitWebView> viewOf(const std::shared_ptr<GWeakRef>& reference) {
    return GObjectRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(reference.get())));
}

// Hands an event to one frame's world: a main frame's directly, another frame's through the web
// process, which reaches only an extension's world or page there.
void dispatchToFrame(WebKitWebView* view, const std::string& world, std::uint64_t frameID, bool mainFrame,
                     const std::string& name, const std::string& arguments) {
    // An empty world stands for the page's own, which the engine's call expects as null.
    if (mainFrame) return dispatchToView(view, name, arguments, world.empty() ? nullptr : world.c_str());
    // Built as in dispatchWithoutGesture: the arguments are JSON text used as source.
    std::string script = "if (typeof __mirlDispatch === 'function') __mirlDispatch(" +
                         writeJson(JsonValue(name)) + ", " + arguments + ");";
    // The frame is named by the engine's own id, not by the number extensions see, where 0 is the
    // main frame.
    webkit_web_view_send_message_to_page(
        view,
        webkit_user_message_new(webprocess::evaluateInWorld,
                                g_variant_new(webprocess::evaluateInWorldType, static_cast<guint64>(frameID),
                                              world.c_str(), script.c_str())),
        nullptr, nullptr, nullptr);
}

// Offers a port to the listeners of a view's main frame (in `world`, or its page's): whether one
// took it.
void offerPort(WebKitWebView* view, const std::string& portID, const std::string& name,
               const JsonValue& sender, const char* world, std::function<void(bool)> done) {
    // The port id is sent along so that the page can name the port in its later
    // runtime.portMessage and runtime.portDisconnect calls.
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "portID", "s", portID.c_str());
    g_variant_dict_insert(&dict, "name", "s", name.c_str());
    g_variant_dict_insert(&dict, "sender", "s", writeJson(sender).c_str());
    GVariantHandle arguments(g_variant_ref_sink(g_variant_dict_end(&dict)));
    using Done = std::function<void(bool)>;
    // Only a strict true counts as taken, so a page without __mirlConnect, or one whose listeners
    // leave the port alone, gives false.
    webkit_web_view_call_async_javascript_function(
        view,
        "if (typeof __mirlConnect !== 'function') return false;\n"
        "return __mirlConnect(portID, name, JSON.parse(sender)) === true;",
        -1, arguments.get(), world, nullptr, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            // The error is not asked for: a call that failed gives no value, and that reads as a
            // port nobody took. `done` is called in either case, which portOpening relies on for
            // its count.
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            auto value = GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, nullptr));
            (*done)(value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get()));
        },
        new Done(std::move(done)));
}

const char* const noReceivingEnd = noReceivingEndText;

// Hands a message to the listeners of the extension world `world` in one frame of a view's page
// while it shows the document it showed when listed: whether one took it, and their answer as JSON
// or why none did.
void deliverToFrame(WebKitWebView* view, const InjectionFrame& frame, const std::string& world,
                    const std::string& message, const std::string& sender,
                    std::function<void(bool, const std::string&)> heard) {
    using Heard = std::function<void(bool, const std::string&)>;
    // The document id goes with the frame so that the web process can tell whether the frame has
    // moved on to another document since it was listed. Message and sender are JSON text already,
    // written once by sendToTab for all the frames.
    webkit_web_view_send_message_to_page(
        view,
        webkit_user_message_new(
            webprocess::deliverInFrame,
            g_variant_new(webprocess::deliverInFrameType, static_cast<guint64>(frame.engineID),
                          frame.frameID == 0, frame.documentID.c_str(), world.c_str(), message.c_str(),
                          sender.c_str())),
        nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Heard> heard(static_cast<Heard*>(data));
            auto answer = GObjectRef<WebKitUserMessage>::adopt(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(object), result, nullptr));
            GVariant* parameters = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
            // The type is checked before unpacking, because g_variant_get requires a format that
            // fits the value. No answer, or one of another shape, counts as no receiver.
            if (!parameters ||
                !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::deliverInFrameReplyType)))
                return (*heard)(false, noReceivingEnd);
            gboolean taken = FALSE;
            const char* text = nullptr;
            // "&s" borrows the text from the parameters, which `answer` keeps alive to the end of
            // this callback.
            g_variant_get(parameters, "(b&s)", &taken, &text);
            (*heard)(taken != FALSE, text);
        },
        new Heard(std::move(heard)));
}

// What the web process answered to a script run in one frame: whether the frame still showed
// the document, whether the script ran, and the text it gave.
struct FrameRunReply {
    // The defaults describe a frame that is gone, which is also how a missing or malformed answer
    // from the web process is read.
    bool found = false;
    bool succeeded = false;
    std::string text;
};

// Shared by the two users of runInFrame: runInFrames, which parses the text as the script's
// result, and offerPortInFrame, which looks for true.
FrameRunReply frameRunReply(GObject* view, GAsyncResult* result) {
    auto answer = GObjectRef<WebKitUserMessage>::adopt(
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
    GVariant* parameters = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
    FrameRunReply reply;
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::runInFrameReplyType)))
        return reply;
    gboolean found = FALSE, succeeded = FALSE, mainFrame = FALSE;
    const char* text = "";
    guint64 frameID = 0;
    // The format has to cover the whole tuple, so the frame's id and the main-frame flag are read
    // although the reply doesn't carry them on.
    g_variant_get(parameters, "(bb&stb)", &found, &succeeded, &text, &frameID, &mainFrame);
    reply.found = found != FALSE;
    reply.succeeded = succeeded != FALSE;
    // Copied, since `text` points into the answer that is released when this returns.
    reply.text = text;
    return reply;
}

// Offers a port to the listeners of the extension world `world` in one frame of a view's page
// while it shows the document it showed when listed: whether one took it.
void offerPortInFrame(WebKitWebView* view, const InjectionFrame& frame, const std::string& world,
                      const std::string& portID, const std::string& name, const JsonValue& sender,
                      std::function<void(bool)> done) {
    // The web process runs a piece of source here, so the id, the name and the sender are written
    // into it as JSON literals.
    std::string code = "return typeof __mirlConnect === 'function' && __mirlConnect(" +
                       writeJson(JsonValue(portID)) + ", " + writeJson(JsonValue(name)) + ", " +
                       writeJson(sender) + ") === true;";
    using Done = std::function<void(bool)>;
    // The last three fields are, as in runInFrames, when to run, whether the code is a function's
    // body, and the code. As a function's body it may use `return` to give its result.
    webkit_web_view_send_message_to_page(
        view,
        webkit_user_message_new(
            webprocess::runInFrame,
            g_variant_new(webprocess::runInFrameType, static_cast<guint64>(frame.engineID),
                          frame.documentID.c_str(), world.c_str(), "document_start", TRUE, code.c_str())),
        nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            // Taken means three things at once: the frame still showed the listed document, the
            // script ran, and its result was exactly true. An unanswered message fails the first
            // and counts as refused.
            auto reply = frameRunReply(object, result);
            (*done)(reply.found && reply.succeeded && reply.text == "true");
        },
        new Done(std::move(done)));
}

bool holdsPermission(const InstalledExtension& record, const std::string& permission) {
    return std::find(record.permissions.begin(), record.permissions.end(), permission) !=
           record.permissions.end();
}

// A handler for decide-policy. FALSE leaves the decision to the other handlers and the engine,
// TRUE says it was made here. Only the response for the main frame's own document is judged;
// subframes, images and scripts pass. `base` is a string that the signal connection owns.
gboolean keepOnExtensionPages(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer base) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A response whose address begins with the extension's base goes on. One from elsewhere, or
    // one that names no address, is ignored, so the view keeps the page it has.
    if (uri && std::string_view(uri).starts_with(*static_cast<std::string*>(base))) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The view's address as a number. It tells views apart only while they live, as a new view may get
// the same address, so whoever stores an identity must forget it when the view goes, as
// answerUserScriptPage does.
std::string viewIdentity(WebKitWebView* view) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(view));
}

// Whose styles a tab's frames hold: the extension of one network session, as another profile's
// copy of it holds its own.
std::string insertedStylesOwner(const std::string& key, WebKitNetworkSession* session) {
    // Built from the session's address as well as the key, so two sessions running the same
    // extension don't remove each other's styles.
    return key + " " + std::to_string(reinterpret_cast<std::uintptr_t>(session));
}

// What a user-script manager's registrations inject, kept apart from its content scripts.
std::string userScriptsOwner(const std::string& key) { return key + " user scripts"; }

// The engine's identifier of an extension's compiled request rules, apart from the blocker's.
std::string requestRulesIdentifier(const std::string& key) {
    return "extension-rules-" + asciiLowercased(key);
}

// Either permission lets an extension register rules. Whether they are applied is a second
// question, which requestRulesAct answers.
bool takesRequestRules(const InstalledExtension& record) {
    return holdsPermission(record, "declarativeNetRequest") ||
           holdsPermission(record, "declarativeNetRequestWithHostAccess");
}

// What getMatchedRules reads: every tab's matches, or those of a tab the extension may act in.
bool keepsRuleMatches(const InstalledExtension& record) {
    return holdsPermission(record, "declarativeNetRequestFeedback") || holdsPermission(record, "activeTab");
}

// What the stopped loads' script injects into pages, apart from the extensions' worlds.
constexpr const char* stoppedLoadsWorld = "mirl-stopped-loads";
// Serves twice: as the owner under which the script is installed, and as the key of the filter
// announceRequestListeners adds for the runtime itself.
constexpr const char* stoppedLoadsOwner = "mirl stopped loads";
constexpr const char* stoppedLoadsHandler = "mirlStoppedLoad";

// The documented resource type of the element whose load failed.
std::string elementResourceType(const std::string& element) {
    // Names are compared exactly and in lower case: "iframe" gives "sub_frame", "link" gives
    // "stylesheet", and a name not listed, "IMG" among them, gives "other".
    static const std::map<std::string, std::string> types = {
        {"img", "image"},   {"image", "image"},  {"input", "image"},   {"picture", "image"},
        {"script", "script"}, {"link", "stylesheet"}, {"video", "media"}, {"audio", "media"},
        {"source", "media"}, {"track", "media"}, {"iframe", "sub_frame"}, {"frame", "sub_frame"},
        {"object", "object"}, {"embed", "object"},
    };
    auto found = types.find(element);
    return found == types.end() ? "other" : found->second;
}

// An address that can't be parsed, or that has no host, gives an empty string and not an error.
// recordRuleMatches compares such results like any others.
std::string hostOf(const std::string& url) {
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    const char* host = g_uri_get_host(parsed);
    // Copied before the unref, since the host's text belongs to the parsed address.
    std::string text = host ? host : "";
    g_uri_unref(parsed);
    return text;
}

// What onRuleMatchedDebug tells of a match: the request and the rule.
JsonValue ruleMatchedDebugInfo(const DeclarativeNetRequestRequest& request, const DeclarativeNetRequestMatch& match,
                               std::int64_t tab, const std::string& requestID) {
    std::string method = asciiLowercased(request.method);
    JsonValue details = JsonValue::object({{"requestId", requestID},
                                           {"url", request.url},
                                           {"method", method},
                                           {"type", request.type},
                                           {"tabId", tab},
                                           // As for the request events: the main frame's, when
                                           // the engine names no frame.
                                           {"frameId", 0},
                                           {"parentFrameId", -1}});
    // A main frame's request gets no initiator here. For the others it is the origin of the tab's
    // page: scheme and host, plus the port when the address names one. Port 8443 adds ":8443",
    // while g_uri_get_port gives -1 for none and nothing is added. A page without a host, such as
    // a blank one, leaves the member out.
    if (request.type != "main_frame") {
        GUri* parsed = g_uri_parse(request.topURL.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (parsed) {
            const char* scheme = g_uri_get_scheme(parsed);
            const char* host = g_uri_get_host(parsed);
            if (scheme && host && *host) {
                std::string origin = std::string(scheme) + "://" + host;
                if (int port = g_uri_get_port(parsed); port > 0) origin += ":" + std::to_string(port);
                details["initiator"] = origin;
            }
            g_uri_unref(parsed);
        }
    }
    return JsonValue::object(
        {{"request", std::move(details)},
         {"rule", JsonValue::object({{"ruleId", match.ruleID}, {"rulesetId", match.ruleset}})}});
}

// Without "declarativeNetRequest", rules act only on the websites the extension may reach; the
// engine can't limit a rule to them, so they act only where it may reach every website.
bool requestRulesAct(const InstalledExtension& record) {
    if (holdsPermission(record, "declarativeNetRequest")) return true;
    for (const auto& host : record.hosts)
        if (host == "<all_urls>" || host == "*://*/*") return true;
    return false;
}

// Rule 4 gives "dynamic rule 4" for the ruleset "_dynamic", "session rule 4" for "_session", "rule
// 4 of ruleset “ads”" for one named ads, and plain "rule 4" when no ruleset is named. The reason
// follows.
std::string refusalLine(const DeclarativeNetRequestRefusal& refusal) {
    std::string rule = "rule " + std::to_string(refusal.ruleID);
    if (refusal.ruleset == "_dynamic")
        rule = "dynamic " + rule;
    else if (refusal.ruleset == "_session")
        rule = "session " + rule;
    else if (!refusal.ruleset.empty())
        rule += " of ruleset “" + refusal.ruleset + "”";
    return rule + " is not applied: " + refusal.reason;
}

}  // namespace

// Registers three callbacks that hold the runtime itself: for the transport's calls, for new views
// and for web requests. The destructor has to take back each of them. Without a clock the system's
// is used, and without a WebKit data store session() falls back to the default network session.
WebKitExtensionRuntime::WebKitExtensionRuntime(std::shared_ptr<WebsiteDataStore> dataStore, MainQueue& queue,
                                               const Clock* clock)
    : dataStore_(std::move(dataStore)), queue_(queue), clock_(clock ? *clock : systemClock()) {
    prepareDefaultWebContext();
    ExtensionTransport::setHandler(
        session(),
        [this](WebKitWebView* view, const ExtensionCallSource& source, const ExtensionCall& call,
               ExtensionTransport::Reply reply) { handleCall(view, source, call, std::move(reply)); });
    // Views made later are watched too, since the observer is called for the session's views and
    // not just once. Both watchers tie what they allocate to the view or its content manager, so
    // nothing has to be undone per view.
    ExtensionContentScripts::observeViews(session(), this,
                                          [this](WebKitWebView* view) {
                                              watchNavigation(view);
                                              watchStoppedLoads(view);
                                          });
    WebRequestChannel::setHandler(this,
                                  [this](const webrequest::Ask& ask, WebRequestChannel::Answer& answer) {
                                      return answerRequest(ask, answer);
                                  });
    addEngineNamespaces();
}

// The order matters. The lifetime ends first, so guarded callbacks still queued or held by signals
// find no runtime; then the sources of new calls are cut; only then is the state they work on
// taken down.
WebKitExtensionRuntime::~WebKitExtensionRuntime() {
    lifetime_.end();
    // This handler holds a bare pointer to the runtime, unlike the guarded ones, and must not
    // outlive it.
    if (cookieWatch_.handler)
        g_signal_handler_disconnect(webkit_network_session_get_cookie_manager(session()), cookieWatch_.handler);
    WebRequestChannel::removeHandler(this);
    ExtensionContentScripts::stopObservingViews(this);
    ExtensionTransport::removeHandler(session());
    // Emptied before the extensions are stopped, so that stop finds no hidden document to close
    // and posts nothing more to the queue.
    hiddenDocuments_.clear();
    for (auto& [id, loaded] : loaded_) stop(id, loaded);
}

// The one entry for calls from pages, content scripts and user scripts. The order of the checks
// carries the access rules: a user script's world is limited first, then the namespaces may take
// the call, then messaging is handled, and what remains is open to the extension's own pages only.
// Each path ends in `reply`, at once or later.
void WebKitExtensionRuntime::handleCall(WebKitWebView* view, const ExtensionCallSource& source,
                                        const ExtensionCall& call,
                                        std::function<void(bool, const std::string&)> reply) {
    // The source names its extension by the key in lower case, while loaded_ is ordered by record
    // id, so the entries are searched.
    auto found = std::find_if(loaded_.begin(), loaded_.end(), [&](const auto& entry) {
        return asciiLowercased(entry.second.key) == source.key;
    });
    if (found == loaded_.end()) return reply(false, "The extension is not loaded.");
    Loaded& loaded = found->second;
    // A user script's world reaches the platform and its own document's messages, nothing else.
    if (source.world.starts_with(webprocess::userScriptWorldPrefix) &&
        call.api != "runtime.getPlatformInfo" && call.api != "userScripts.pageMessage")
        return reply(false, unsupportedCall(call.api));
    ExtensionApiRequest request{found->first, loaded.record, call, source, view};
    // Holds its own copy of `reply`, because the original is still needed below when no namespace
    // takes the call.
    auto answer = [reply](ExtensionApiAnswer answer) {
        if (answer.ok) return reply(true, writeJson(answer.value));
        reply(false, answer.error);
    };
    // dispatch returning true means the call was taken and will be answered through `answer`;
    // nothing more may reply to it here. The browser's namespaces are asked before the runtime's
    // own.
    if (browserCalls_.namespaces && browserCalls_.namespaces->dispatch(request, answer)) return;
    if (namespaces_.dispatch(request, answer)) return;
    // Only another page's call waits. A call from the background itself must go on at once, since
    // its scripts may be waiting for the answer while the page still loads.
    if ((call.api == "runtime.sendMessage" || call.api == "runtime.connect") && loaded.background &&
        loaded.background.get() != view && webkit_web_view_is_loading(loaded.background.get())) {
        // The background hears the other pages once it listens again, as after its reload.
        auto caller = weakView(view);
        // After the wait the whole call is handled again from the top, because the extension may
        // have been unloaded or loaded anew and `loaded` may no longer exist. The caller is held
        // weakly: a page that closed meanwhile gets no answer.
        return afterBackgroundLoads(loaded.background.get(),
                                    [caller, source, call, reply, weak = lifetime_.weak()](WebKitWebView*) {
                                        auto* self = Lifetime<WebKitExtensionRuntime>::get(weak);
                                        if (auto still = viewOf(caller); self && still)
                                            self->handleCall(still.get(), source, call, reply);
                                    });
    }
    // What is left carries messages between the extension's pages, scripts and documents.
    if (call.api == "userScripts.pageMessage")
        return answerUserScriptPage(loaded, view, source, call, std::move(reply));
    if (call.api == "runtime.sendMessage")
        return broadcast(loaded, view, call.args[0], senderOf(found->first, view, source), std::move(reply));
    // Both ways to open a port share openPort, which tells them apart by the call's name, as the
    // arguments sit at different places.
    if (call.api == "runtime.connect" || call.api == "tabs.connect")
        return openPort(found->first, view, source, call, std::move(reply));
    if (call.api == "runtime.portMessage" || call.api == "runtime.portDisconnect")
        return answerPort(view, source, call, std::move(reply));
    if (call.api == "tabs.sendMessage") {
        // Content scripts reach no tab, as in other browsers.
        if (source.contentScript || !browserCalls_.answer) return reply(false, unsupportedCall(call.api));
        return sendToTab(loaded, source, call, std::move(reply));
    }
    // The rest is for the extension's own pages.
    if (source.contentScript) return reply(false, unsupportedCall(call.api));
    // Answers the same object as tabs.get for the caller's own tab. A view that is no tab, such as
    // a popup or the background, gets null.
    if (call.api == "tabs.getCurrent") {
        auto number = tabOf(view);
        if (!number || !browserCalls_.answer) return reply(true, "null");
        try {
            return reply(
                true, writeJson(browserCalls_.answer(found->first, "tabs.get", JsonValue::array({*number}))));
        } catch (const ExtensionCallError& error) {
            return reply(false, error.what());
        }
    }
    // Reached by calls that neither the namespaces nor the cases above know.
    reply(false, unsupportedCall(call.api));
}

namespace {

// Where a background's request events are noted, beside the extension's copies: one a line.
std::filesystem::path listenedEventsFile(const std::filesystem::path& folder) {
    // The parent of the extension's folder also holds its other side files, among them alarms.json
    // and started-version.
    return folder.parent_path() / "request-events";
}

// How long after its scripts ran a background has surely added the listeners of its start.
constexpr auto listenedEventsSettle = std::chrono::seconds(60);

}  // namespace

// The extension must be loaded, as at() throws for an unknown id. The listener is stored with a
// weak view, the view is watched so that a reload drops it, and the web processes are told the new
// set. What follows concerns only the background, whose events decide when a start is complete.
void WebKitExtensionRuntime::keepRequestListener(const Uuid& recordID, WebKitWebView* view,
                                                 RequestListener listener) {
    auto& loaded = loaded_.at(recordID);
    // Copied before the listener is moved into the list.
    const std::string event = listener.filter.event;
    loaded.requestListeners.emplace_back(weakView(view), std::move(listener));
    watchRequestListeners(view);
    announceRequestListeners();
    if (!loaded.background || view != loaded.background.get()) return;
    // `listening` is what this run of the background has asked for, `listenedBefore` what is noted
    // on disk for the next start. Listeners of popups and tabs enter neither, since no start waits
    // for them.
    loaded.listening.insert(event);
    if (!loaded.listenedBefore.contains(event)) {
        // Noted as it grows: a start hears the same events as the last and writes nothing.
        loaded.listenedBefore.insert(event);
        noteListenedEvents(loaded, loaded.listenedBefore);
    }
    // This may have been the last event the start was waiting for.
    settleStartingListeners(recordID);
}

// One event a line, replaced as a whole, so an event that is no longer in the set leaves the file
// too. A write that fails is only warned of: the next start then goes by the older note.
void WebKitExtensionRuntime::noteListenedEvents(const Loaded& loaded, const std::set<std::string>& events) {
    std::string lines;
    for (const auto& heard : events) lines += heard + "\n";
    try {
        writeFileAtomically(listenedEventsFile(loaded.folder), lines);
    } catch (const std::exception& error) {
        g_warning("The request events of %s couldn’t be noted: %s", loaded.key.c_str(), error.what());
    }
}

// Runs once a set time after the background's load ended, by which time the listeners of its start
// count as known. The extension may have been unloaded in between, hence the lookup by id.
void WebKitExtensionRuntime::forgetEventsNoLongerListened(const Uuid& recordID) {
    auto found = loaded_.find(recordID);
    if (found == loaded_.end()) return;
    Loaded& loaded = found->second;
    // An event its background no longer listens to, long after its start, would keep every
    // later start waiting for it till the wait's end.
    if (loaded.listening == loaded.listenedBefore) return;
    // If the note holds onBeforeRequest and onCompleted and only onBeforeRequest was heard of in
    // this run, the file is rewritten with that one and the next start no longer waits for the
    // other.
    loaded.listenedBefore = loaded.listening;
    noteListenedEvents(loaded, loaded.listenedBefore);
}

// Called both when a listener is added and when the background's load ends, since either may be
// the last thing missing. Requires that the scripts ran and that every event noted from earlier
// runs is listened to again.
void WebKitExtensionRuntime::settleStartingListeners(const Uuid& recordID) {
    auto found = loaded_.find(recordID);
    if (found == loaded_.end()) return;
    Loaded& loaded = found->second;
    if (!loaded.startingListeners || !loaded.backgroundRan) return;
    // std::includes needs sorted ranges, which std::set gives. With {a, b} noted, a start hearing
    // only {a} goes on waiting; hearing {a, b, c} ends it. An empty note is included in any set,
    // so a first start ends as soon as the page has loaded.
    if (!std::includes(loaded.listening.begin(), loaded.listening.end(), loaded.listenedBefore.begin(),
                       loaded.listenedBefore.end()))
        return;
    // The flag goes down before the waiting callbacks are looked at, because settleRequestFilters
    // lets none through while an extension still has it set.
    loaded.startingListeners = false;
    settleRequestFilters();
}

void WebKitExtensionRuntime::dropRequestListener(const Uuid& recordID, WebKitWebView* view,
                                                 std::int64_t number) {
    // A number alone doesn't name a listener, as two pages may use the same one, so the view has
    // to match too. An entry with that number whose view is gone is removed along with it.
    std::erase_if(loaded_.at(recordID).requestListeners, [&](const auto& entry) {
        auto held = viewOf(entry.first);
        return (!held || held.get() == view) && entry.second.number == number;
    });
    announceRequestListeners();
}

// The extension must be loaded and have a user script host. The callback keeps ids and not
// references: when a message comes it checks that the extension is still there, that this port is
// still its current one and that it has a background. Messages of a port that was replaced are
// dropped.
void WebKitExtensionRuntime::attachUserScriptPort(const Uuid& recordID, const std::string& portID) {
    loaded_.at(recordID).userScripts->attachPort(
        lifetime_.guard([recordID, portID](WebKitExtensionRuntime& self, const JsonValue& message) {
            auto found = self.loaded_.find(recordID);
            if (found == self.loaded_.end() || found->second.userScriptPort != portID ||
                !found->second.background)
                return;
            // The background hears the port's id, the word "message" and the message itself, so
            // its script can find the port object the id belongs to.
            dispatchToView(found->second.background.get(), "runtime.nativePort",
                           writeJson(JsonValue::array({JsonValue(portID), JsonValue("message"), message})));
        }));
}

bool WebKitExtensionRuntime::hasOptionsPage(const Uuid& recordID) const {
    auto found = loaded_.find(recordID);
    return found != loaded_.end() && extensionOptionsPage(found->second.manifest).has_value();
}

// Gives nothing on success and the text to show on failure. It needs two of the browser's hooks:
// one to open the tab through tabs.create, one to get at the page of that tab.
std::optional<std::string> WebKitExtensionRuntime::openOptionsPage(const Uuid& recordID) {
    const std::string refusal = "Could not create an options page.";
    auto found = loaded_.find(recordID);
    if (found == loaded_.end()) return refusal;
    const Loaded& loaded = found->second;
    auto page = extensionOptionsPage(loaded.manifest);
    if (!page || !browserCalls_.answer || !browserCalls_.page) return refusal;
    try {
        // A new selected tab of the window, whichever way the manifest asks to show it.
        auto tab = browserCalls_.answer(recordID, "tabs.create",
                                        JsonValue::array({JsonValue::object(
                                            {{"url", ExtensionScheme::baseURL(loaded.key) + page->path}})}));
        std::optional<std::string> url;
        // The new tab is looked up by the id the call returned. An answer without an integer id,
        // or a tab that shows another kind of page, ends as a refusal, since there is no web view
        // to give the extension's files to.
        auto shown = tab["id"].isInteger() ? browserCalls_.page(tab["id"].asInteger(), url) : nullptr;
        auto* web = dynamic_cast<WebKitPage*>(shown.get());
        if (!web) return refusal;
        // The tab's view shows the extension's page with the extension's files and API.
        ExtensionScheme::addOwnView(web->view(), loaded.key);
        ExtensionTransport::listen(web->view());
        return std::nullopt;
    } catch (const ExtensionCallError& error) {
        return std::string(error.what());
    }
}

// Goes through the browser's tabs until one shows this view. Nothing is returned for views outside
// the tabs, such as a background, a popup or a hidden document, nor while the browser hasn't set
// its hook.
std::optional<std::int64_t> WebKitExtensionRuntime::tabOf(WebKitWebView* view) const {
    if (!browserCalls_.pages) return std::nullopt;
    for (const auto& [number, page] : browserCalls_.pages())
        if (auto* shown = dynamic_cast<WebKitPage*>(page.get()); shown && shown->view() == view)
            return number;
    return std::nullopt;
}

// Adds the sender's `tab` where the view is one. Its absence has a meaning too: broadcast takes a
// sender without a tab, in frame 0, for a page of the extension itself.
JsonValue WebKitExtensionRuntime::senderOf(const Uuid& recordID, WebKitWebView* view,
                                           const ExtensionCallSource& source) const {
    JsonValue sender = messageSender(source);
    auto number = tabOf(view);
    if (!number || !browserCalls_.answer) return sender;
    try {
        sender["tab"] = browserCalls_.answer(recordID, "tabs.get", JsonValue::array({*number}));
    } catch (const ExtensionCallError&) {
        // A tab that went meanwhile is left out.
    }
    return sender;
}

void WebKitExtensionRuntime::broadcast(const Loaded& loaded, WebKitWebView* view, const JsonValue& message,
                                       const JsonValue& sender,
                                       std::function<void(bool, const std::string&)> reply) {
    // Every page of the extension hears it but the sending document itself.
    bool fromOwnTopFrame = sender["tab"].isNull() && sender["frameId"].asInteger() == 0 && view;
    // The sending view is left out only when its top frame spoke. A message from a frame inside it
    // still goes to the view's main page, which is another document.
    std::vector<WebKitWebView*> targets;
    for (auto* own : ExtensionScheme::ownViewsOf(session(), loaded.key))
        if (own != view || !fromOwnTopFrame) targets.push_back(own);
    // Added separately in case it isn't among the views listed as the extension's own, and never
    // twice, as the listeners would hear the message again.
    if (loaded.background &&
        std::find(targets.begin(), targets.end(), loaded.background.get()) == targets.end() &&
        loaded.background.get() != view)
        targets.push_back(loaded.background.get());
    // The first answer that says something is the reply; all silent, it is null.
    auto answers = std::make_shared<MessageAnswers>(targets.size(), std::move(reply));
    // The targets share one MessageAnswers, told beforehand how many answers to expect. Only the
    // background may still be starting and is waited for; the other pages get the message as they
    // are.
    for (auto* target : targets) {
        auto heard = [answers](bool taken, const std::string& text) { answers->heard(taken, text); };
        if (target == loaded.background.get())
            deliverWhenLoaded(target, message, sender, heard);
        else
            deliverMessage(target, message, sender, heard);
    }
}

// runtime.connect passes the port's id and name; tabs.connect puts the tab before them and its
// options after them. The id is made by the caller, has to be 32 characters long and must not be
// in use, since ports_ is keyed by it and a second entry would cut off the first port's ends.
void WebKitExtensionRuntime::openPort(const Uuid& recordID, WebKitWebView* view,
                                      const ExtensionCallSource& source, const ExtensionCall& call,
                                      std::function<void(bool, const std::string&)> reply) {
    const Loaded& loaded = loaded_.at(recordID);
    bool toTab = call.api == "tabs.connect";
    const JsonValue& portArgument = call.args[toTab ? 1 : 0];
    const JsonValue& nameArgument = call.args[toTab ? 2 : 1];
    if (!portArgument.isString() || portArgument.asString().size() != 32 || !nameArgument.isString() ||
        ports_.count(portArgument.asString()))
        return reply(false, "Wrong arguments for " + call.api + ".");
    const std::string portID = portArgument.asString();
    const std::string name = nameArgument.asString();
    JsonValue sender = senderOf(recordID, view, source);
    if (!toTab) {
        // As for messages, a page doesn't offer a port to itself, but a frame within it may reach
        // the page around it.
        bool fromOwnTopFrame = !source.contentScript && source.mainFrame;
        std::vector<WebKitWebView*> targets;
        for (auto* own : ExtensionScheme::ownViewsOf(session(), loaded.key))
            if (own != view || !fromOwnTopFrame) targets.push_back(own);
        // Refused before the port is recorded, so nothing has to be taken back.
        if (targets.empty()) return reply(false, noReceivingEnd);
        // Every end is watched, the opener included: whichever view goes, the ends that stay are
        // told.
        watchPortEnd(view);
        for (auto* target : targets) watchPortEnd(target);
        // The port is known before any receiver hears of it: a receiver may answer at once.
        ports_[portID] = Port{recordID,
                              PortEnd{weakView(view), source.contentScript ? source.world : "",
                                      source.frameID, source.mainFrame},
                              {}};
        // Told how many receivers will answer, so the opener hears the outcome only after the last
        // of them.
        auto opening = portOpening(portID, targets.size(), std::move(reply));
        for (auto* target : targets)
            offerPort(
                target, portID, name, sender, nullptr,
                [opening, end = PortEnd{weakView(target), "", 0, true}](bool taken) { opening(end, taken); });
        return;
    }
    if (source.contentScript) return reply(false, "unsupported extension API: tabs.connect");
    // When this gives null it has already replied, so the caller only returns.
    auto* shown = messagedTab(call, "tabs.connect", reply);
    if (!shown) return;
    // Every frame's content scripts are offered it, or the one frame or document the options name.
    PageFrames::ask(
        shown->view(), lifetime_.guard([recordID, portID, name, sender, options = call.args[3],
                                        opener = weakView(view), source, reply = std::move(reply)](
                                           WebKitExtensionRuntime& self, WebKitWebView* target,
                                           std::vector<InjectionFrame> frames) mutable {
            // Listing the frames took a trip to the web process. Meanwhile the extension may have
            // been unloaded, the opener closed, or another call may have taken the same id, so all
            // three are checked again before the port is recorded.
            auto found = self.loaded_.find(recordID);
            auto openerView = viewOf(opener);
            if (found == self.loaded_.end() || !openerView || self.ports_.count(portID))
                return reply(false, noReceivingEnd);
            // The grants and the call's options choose the frames. None left means nobody could
            // take the port, and the opener is told so.
            auto chosen = messageFrames(found->second.record, options, frames);
            if (chosen.empty()) return reply(false, noReceivingEnd);
            std::string world = contentScriptWorld(found->second.key);
            self.watchPortEnd(openerView.get());
            self.watchPortEnd(target);
            // The opener's world is left empty because only the extension's own pages get this
            // far. The receivers' ends carry the content scripts' world.
            self.ports_[portID] = Port{recordID, PortEnd{opener, "", source.frameID, source.mainFrame}, {}};
            auto opening = self.portOpening(portID, chosen.size(), std::move(reply));
            for (const auto& frame : chosen)
                offerPortInFrame(
                    target, frame, world, portID, name, sender,
                    [opening, end = PortEnd{weakView(target), world, frame.engineID, frame.frameID == 0}](
                        bool taken) { opening(end, taken); });
        }));
}

// Returns the function each offer calls with its result. All share one count: with three offers
// answered no, yes, no, it falls from 3 to 0, one receiver is recorded and the opener hears
// success. If all say no, the port is erased and the opener gets the missing receiver's error.
std::function<void(const WebKitExtensionRuntime::PortEnd&, bool)> WebKitExtensionRuntime::portOpening(
    const std::string& portID, std::size_t receivers, std::function<void(bool, const std::string&)> reply) {
    struct Opening {
        std::function<void(bool, const std::string&)> reply;
        std::size_t waiting = 0;
    };
    auto opening = std::make_shared<Opening>(Opening{std::move(reply), receivers});
    return [opening, portID, weak = lifetime_.weak()](const PortEnd& end, bool taken) {
        auto* self = Lifetime<WebKitExtensionRuntime>::get(weak);
        if (!self) return;
        // Looked up by id each time, as the port may have been closed while offers were still out;
        // late answers then have nothing to join.
        auto port = self->ports_.find(portID);
        if (port == self->ports_.end()) return;
        // Recorded at once and not after the last answer, so that what the opener and this
        // receiver say meanwhile already finds its way.
        if (taken) port->second.receivers.push_back(end);
        if (--opening->waiting > 0) return;
        if (port->second.receivers.empty()) {
            self->ports_.erase(port);
            return opening->reply(false, noReceivingEnd);
        }
        opening->reply(true, "null");
    };
}

// Carries one message or the end of a port from one side to the other. The call names only the
// port, so which side is speaking is worked out from the view, the world and the frame it came
// from.
void WebKitExtensionRuntime::answerPort(WebKitWebView* view, const ExtensionCallSource& source,
                                        const ExtensionCall& call,
                                        std::function<void(bool, const std::string&)> reply) {
    bool message = call.api == "runtime.portMessage";
    const JsonValue& portArgument = call.args[0];
    auto port = portArgument.isString() ? ports_.find(portArgument.asString()) : ports_.end();
    auto owner = port == ports_.end() ? loaded_.end() : loaded_.find(port->second.recordID);
    // The port must belong to the calling extension, so knowing another extension's port id gives
    // no access to it. Closing a port that is no longer there counts as done, since both ends may
    // close at once; sending through it is an error.
    if (owner == loaded_.end() || asciiLowercased(owner->second.key) != source.key) {
        if (message) return reply(false, "Attempting to use a disconnected port object");
        return reply(true, "null");
    }
    // A copy, because erasing the port below frees the key it is read from.
    const std::string portID = port->first;
    Port& open = port->second;
    auto openerView = viewOf(open.opener.view);
    std::string world = source.contentScript ? source.world : "";
    // The main frame is recognised by its flag and another frame by the engine's id. View and
    // world have to match too, as several ends may live in one page.
    bool fromOpener = openerView.get() == view && open.opener.world == world &&
                      (open.opener.mainFrame ? source.mainFrame : open.opener.frameID == source.frameID);
    // The opener's words reach every receiver, a receiver's the opener.
    std::vector<PortEnd> to = fromOpener ? open.receivers : std::vector<PortEnd>{open.opener};
    // The page gets the port's id, what happened and the message; for a disconnect the third
    // member is null.
    auto arguments =
        writeJson(JsonValue::array({JsonValue(portID), JsonValue(message ? "message" : "disconnect"),
                                    message ? call.args[1] : JsonValue()}));
    // Stays false when each view on the other side is gone, which the sender learns as a
    // disconnected port.
    bool reached = false;
    for (const auto& end : to) {
        auto target = viewOf(end.view);
        if (!target) continue;
        reached = true;
        dispatchToFrame(target.get(), end.world, end.frameID, end.mainFrame, "runtime.portEvent", arguments);
    }
    // A disconnect ends the port whichever end asked for it, and so does a message that reached
    // nobody. `to` is a copy, so the loop above never depended on the entry erased here.
    if (!message || !reached) ports_.erase(port);
    if (message && !reached) return reply(false, "Attempting to use a disconnected port object");
    reply(true, "null");
}

// Learns of a view's end through data attached to it, whose destroy function runs as the view is
// finalized. The name holds the runtime's address, so two runtimes may watch the same view, and
// the check makes repeated calls for one view harmless.
void WebKitExtensionRuntime::watchPortEnd(WebKitWebView* view) {
    std::string name = "mirl-port-ends-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    if (g_object_get_data(G_OBJECT(view), name.c_str())) return;
    using Weak = std::weak_ptr<WebKitExtensionRuntime*>;
    // Only a weak pointer is attached, as the view may well outlive the runtime.
    g_object_set_data_full(G_OBJECT(view), name.c_str(), new Weak(lifetime_.weak()), [](gpointer data) {
        std::unique_ptr<Weak> runtime(static_cast<Weak*>(data));
        // The view is half gone here: its ports end once the call that let it go has returned.
        if (auto* self = Lifetime<WebKitExtensionRuntime>::get(*runtime))
            self->queue_.post(
                self->lifetime_.guard([](WebKitExtensionRuntime& self) { self.endPortsOfGoneViews(); }));
    });
}

// Goes through all ports, because the call that led here doesn't say which view went. Ports whose
// opener and at least one receiver still live are kept.
void WebKitExtensionRuntime::endPortsOfGoneViews() {
    auto ended = [](const std::string& portID) {
        return writeJson(JsonValue::array({JsonValue(portID), JsonValue("disconnect"), JsonValue()}));
    };
    for (auto port = ports_.begin(); port != ports_.end();) {
        Port& open = port->second;
        auto opener = viewOf(open.opener.view);
        // With several receivers, one that goes simply leaves the list; the port stays open for
        // the rest.
        std::erase_if(open.receivers, [](const PortEnd& end) { return !viewOf(end.view); });
        if (opener && !open.receivers.empty()) {
            ++port;
            continue;
        }
        // Either the opener went, and every receiver hears it, or every receiver did, and the
        // opener hears it.
        std::vector<PortEnd> told = opener ? std::vector<PortEnd>{open.opener} : open.receivers;
        std::string arguments = ended(port->first);
        for (const auto& end : told)
            if (auto target = viewOf(end.view))
                dispatchToFrame(target.get(), end.world, end.frameID, end.mainFrame, "runtime.portEvent",
                                arguments);
        // erase gives the next entry, which keeps the loop valid; the other branch advances by
        // itself.
        port = ports_.erase(port);
    }
}

// Rebuilds everything that follows from an extension's request rules: the reports to the
// extensions page, the matcher behind getMatchedRules and the engine's compiled filter. It runs on
// load and again when a change of grants alters whether matches are kept. The matcher is replaced
// at once, the filter when the engine has finished compiling.
void WebKitExtensionRuntime::compileRequestRules(const Uuid& recordID) {
    Loaded& loaded = loaded_.at(recordID);
    auto report = [&](const std::string& text) {
        if (browserCalls_.report) browserCalls_.report(recordID, "rule", text);
    };
    for (const auto& problem : loaded.requestRules->takeProblems()) report(problem);
    // Numbers the compiles of this extension. When compile 5 starts before 4 has ended, the result
    // of 4 finds 5 in place and does nothing, so an older filter can't replace a newer one.
    std::uint64_t generation = ++loaded.rulesGeneration;
    DeclarativeNetRequestCompilation compilation;
    // If the rules may not act, `compilation` stays empty with no rule accepted. The code then
    // takes the path below that removes the filter, so rules applied under earlier grants stop
    // working.
    if (requestRulesAct(loaded.record)) {
        compilation = compileDeclarativeNetRequestRules(loaded.requestRules->rules(),
                                                        ExtensionScheme::baseURL(loaded.key));
        for (const auto& refusal : compilation.refused) report(refusalLine(refusal));
    } else {
        report("No rule is applied: the extension may not reach every website.");
    }
    // Dropped before followRuleMatches looks, which decides from the matchers whether requests
    // still need following.
    loaded.matcher.reset();
    if (keepsRuleMatches(loaded.record) && compilation.acceptedRules > 0)
        loaded.matcher = std::make_unique<DeclarativeNetRequestMatcher>(compilation);
    // Must come after the matcher is in place or gone: it turns the stopped-load script and the
    // runtime's own request filter on or off accordingly.
    followRuleMatches();
    // Only the newest compile is put in place; it answers every call waiting till then.
    auto finish = [recordID, generation](WebKitExtensionRuntime& self, ContentRuleListRef list,
                                         std::exception_ptr failure) {
        auto found = self.loaded_.find(recordID);
        if (found == self.loaded_.end() || found->second.rulesGeneration != generation) return;
        Loaded& loaded = found->second;
        std::string problem;
        if (failure) {
            // An exception pointer can only be read by throwing it again, so this is how its text
            // is had.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                problem = std::string("The request rules couldn’t be compiled: ") + error.what();
            }
            if (self.browserCalls_.report) self.browserCalls_.report(recordID, "rule", problem);
        } else {
            // Without a list, as when no rule was accepted, `compiled` is null and the extension's
            // filter is taken away.
            auto* compiled = dynamic_cast<const WebKitContentRuleList*>(list.get());
            // The shared pointer points to the filter but shares ownership of the list it belongs
            // to, so the list lives as long as the filter is in use.
            ExtensionContentScripts::setFilter(
                self.session(), loaded.key,
                compiled ? std::shared_ptr<WebKitUserContentFilter>(list, compiled->filter()) : nullptr);
        }
        // The waiting replies are taken out first, so a reply that leads to another change adds to
        // a fresh list and not to the one being gone through.
        for (auto& reply : std::exchange(loaded.waitingForRules, {})) {
            if (failure)
                reply(false, problem);
            else
                reply(true, "null");
        }
        // Only the first compile after loading holds back waiting pages. It ends the wait even if
        // it failed, since pages would otherwise never be let through.
        if (std::exchange(loaded.startingRules, false)) self.settleRequestFilters();
    };
    // Nothing to compile. The end is still posted and not called directly, so callers see it
    // arrive later in this case as in the other.
    if (compilation.acceptedRules == 0) {
        queue_.post(
            lifetime_.guard([finish](WebKitExtensionRuntime& self) { finish(self, nullptr, nullptr); }));
        return;
    }
    // The identifier depends on the key alone, so a new compile stores its result under the same
    // name as the one before.
    loaded.ruleStore->compile(requestRulesIdentifier(loaded.key), compilation.ruleList,
                              lifetime_.guard(finish));
}

namespace {

// What the runtime follows of one view's main-frame load.
struct NavigationWatch {
    std::weak_ptr<WebKitExtensionRuntime*> runtime;
    // Holds the bare runtime, so `runtime` has to be checked before each call.
    std::function<void(WebKitWebView*, NavigationEventFacts)> dispatch;
    // The data's name on the view.
    std::string name;
    // Started and not yet told: the view names the new address only after the start's signal.
    bool starting = false;
    // Set by load-failed and cleared by the next start. It keeps the finish that follows a failure
    // from being told as a completed navigation.
    bool failed = false;
    // Counts the view's starts, so that a queued PendingStart can tell whether it still belongs to
    // the newest.
    std::uint64_t load = 0;
    // The other frames' loads whose start was told and whose document hasn't come, by frame.
    std::map<std::int64_t, NavigationEventFacts> frameLoads;

    void tell(WebKitWebView* view, NavigationEvent event, std::string url,
              std::optional<std::string> error = {}) {
        if (!Lifetime<WebKitExtensionRuntime>::get(runtime)) return;
        NavigationEventFacts facts;
        facts.event = event;
        facts.url = std::move(url);
        // From microseconds to milliseconds, with the fraction kept: 1500 becomes 1.5.
        facts.timeStamp = static_cast<double>(g_get_real_time()) / 1000.0;
        facts.error = std::move(error);
        dispatch(view, std::move(facts));
    }
    // Tells of a start not yet told, with `url` or else the address the view names now.
    void tellStart(WebKitWebView* view, const char* url = nullptr) {
        // The flag makes the start told once, although the idle callback, the commit and the
        // failure all try to tell it. Whichever comes first wins.
        if (!starting) return;
        starting = false;
        if (!url) url = webkit_web_view_get_uri(view);
        tell(view, NavigationEvent::beforeNavigate, url ? url : "");
    }
};

// Carries a name and a number and not the watch itself, which may be gone with its view before the
// idle callback runs.
struct PendingStart {
    GWeakRef view;
    std::string name;
    std::uint64_t load = 0;
};

gboolean tellPendingStart(gpointer data) {
    auto* pending = static_cast<PendingStart*>(data);
    auto view = GObjectRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&pending->view)));
    auto* watch =
        view ? static_cast<NavigationWatch*>(g_object_get_data(G_OBJECT(view.get()), pending->name.c_str()))
             : nullptr;
    // A start that was overtaken carries a smaller number, say 2 when the watch is at 3, and is
    // dropped: the newer start has its own callback.
    if (watch && watch->load == pending->load) watch->tellStart(view.get());
    return G_SOURCE_REMOVE;
}

// Turns the engine's load signals into navigation events in a fixed order: before, committed, DOM
// loaded, completed. The pointer `uri` belongs to the view and is used only within this call.
void navigationLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* watch = static_cast<NavigationWatch*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            watch->starting = true;
            watch->failed = false;
            // The view takes the new address once this signal has returned.
            auto* pending = new PendingStart;
            // The view is held weakly, so a waiting callback neither keeps a closed view alive nor
            // touches it afterwards.
            g_weak_ref_init(&pending->view, view);
            pending->name = watch->name;
            pending->load = ++watch->load;
            // High priority runs it ahead of ordinary main-loop work, so the start is told early.
            // Should the commit be handled sooner, tellStart there has already told it and this
            // finds nothing to do.
            g_idle_add_full(G_PRIORITY_HIGH, tellPendingStart, pending, [](gpointer data) {
                auto* pending = static_cast<PendingStart*>(data);
                g_weak_ref_clear(&pending->view);
                delete pending;
            });
            break;
        }
        case WEBKIT_LOAD_COMMITTED:
            // The inserted styles learn of the new document before any listener hears the commit,
            // so styles that a listener inserts in response come after the change.
            InsertedStyles::documentChanged(view, 0, true, "");
            // The frames of the previous document are gone with it, and a late failure of one must
            // not be told for the new page.
            watch->frameLoads.clear();
            // A commit is never told without its start, even when the idle callback hasn't run.
            watch->tellStart(view);
            watch->tell(view, NavigationEvent::committed, uri ? uri : "");
            break;
        case WEBKIT_LOAD_FINISHED:
            // The failure has been told as the navigation's end already.
            if (watch->failed) break;
            // Both events are told from this one signal, DOM loaded always first.
            watch->tell(view, NavigationEvent::domContentLoaded, uri ? uri : "");
            watch->tell(view, NavigationEvent::completed, uri ? uri : "");
            break;
        default:
            break;
    }
}

// Ends a main-frame navigation with its error. WebKit reports a finish after this, which the
// `failed` flag holds back.
gboolean navigationLoadFailed(WebKitWebView* view, WebKitLoadEvent, const char* failingURI, GError* error,
                              gpointer data) {
    auto* watch = static_cast<NavigationWatch*>(data);
    watch->failed = true;
    // A load that failed before it named its address is told with the address it failed for.
    watch->tellStart(view, failingURI ? failingURI : "");
    // Two errors count as cancelled: the request was called off, or a policy decision interrupted
    // the load. navigationErrorText gets this apart from the engine's text, which may be missing.
    bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                     g_error_matches(error, WEBKIT_POLICY_ERROR,
                                     WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    watch->tell(view, NavigationEvent::errorOccurred, failingURI ? failingURI : "",
                navigationErrorText(cancelled, error && error->message ? error->message : ""));
    // Not handled here, so other handlers and the engine's own treatment of the failure still run.
    return FALSE;
}

// The page's web process tells of its other frames' navigations.
gboolean frameNavigationMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto facts = PageFrames::readNavigation(message);
    // The signal carries other messages of the web process as well; FALSE leaves them to their own
    // handlers.
    if (!facts) return FALSE;
    auto* watch = static_cast<NavigationWatch*>(data);
    // A watch whose runtime went leaves the message to a later runtime's.
    if (!Lifetime<WebKitExtensionRuntime>::get(watch->runtime)) return FALSE;
    // The time is set here, on the same clock as the main frame's events, so that the two can be
    // compared.
    facts->timeStamp = static_cast<double>(g_get_real_time()) / 1000.0;
    // Remembered until the frame commits: the web process tells of starts and commits, and a
    // failure is put together from this copy in frameResourceFailed.
    if (facts->event == NavigationEvent::beforeNavigate) watch->frameLoads[facts->frameID] = *facts;
    if (facts->event == NavigationEvent::committed) {
        // With the document there, a later failure of a resource at the same address is no longer
        // the end of this navigation.
        watch->frameLoads.erase(facts->frameID);
        InsertedStyles::documentChanged(view, static_cast<std::uint64_t>(facts->frameID), false,
                                        facts->documentID);
    }
    watch->dispatch(view, std::move(*facts));
    return TRUE;
}

// A resource of a tab's view that may be a frame's document.
struct FrameResource {
    GWeakRef view;
    std::string name;
    // The address first asked for, which a redirect leaves the frame's told start at.
    std::string firstURL;
};

// A frame's load that was told to start and fails ends with its error.
void frameResourceFailed(WebKitWebResource* resource, GError* error, gpointer data) {
    // The engine reports the failure of a resource without saying which frame asked for it. The
    // frame is found by comparing addresses with the starts remembered in frameLoads, and a
    // resource that matches none, such as an image, is passed over.
    auto* watched = static_cast<FrameResource*>(data);
    auto view = GObjectRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&watched->view)));
    auto* watch =
        view ? static_cast<NavigationWatch*>(g_object_get_data(G_OBJECT(view.get()), watched->name.c_str()))
             : nullptr;
    const char* uri = webkit_web_resource_get_uri(resource);
    if (!watch || !uri || !Lifetime<WebKitExtensionRuntime>::get(watch->runtime)) return;
    for (auto load = watch->frameLoads.begin(); load != watch->frameLoads.end(); ++load) {
        // Either address may match: the resource's own, which changes with redirects, or the one
        // first asked for, at which the frame's start was told.
        if (load->second.url != uri && load->second.url != watched->firstURL) continue;
        // Copied before its entry is erased; the frame's id and tab facts of the start are reused
        // for the error.
        NavigationEventFacts facts = load->second;
        watch->frameLoads.erase(load);
        facts.event = NavigationEvent::errorOccurred;
        facts.timeStamp = static_cast<double>(g_get_real_time()) / 1000.0;
        bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
        facts.error = navigationErrorText(cancelled, error && error->message ? error->message : "");
        watch->dispatch(view.get(), std::move(facts));
        // One failed resource ends one frame's load. When two frames load the same address, the
        // one with the lower frame id is ended first and the other by its own resource.
        return;
    }
}

}  // namespace

// A resource of a tab's view, until it finished or failed.
struct ResourceWatch {
    // One watch is shared by the resource's signal handlers and belongs to the resource, which
    // frees it as its attached data.
    std::weak_ptr<WebKitExtensionRuntime*> runtime;
    GWeakRef view;
    bool ended = false;
};

// Makes sure a request ends once: after onCompleted or onErrorOccurred nothing more is told.
// Runtime and view are both held weakly and the event is dropped if either is gone.
void tellOfResource(WebKitWebResource* resource, const char* event, const GError* error, gpointer data) {
    auto* watch = static_cast<ResourceWatch*>(data);
    // The engine ends a failed load as finished too: the failure is its end.
    if (watch->ended) return;
    std::string_view name(event);
    watch->ended = name == "onCompleted" || name == "onErrorOccurred";
    auto* runtime = Lifetime<WebKitExtensionRuntime>::get(watch->runtime);
    auto view = GObjectRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&watch->view)));
    if (runtime && view) runtime->dispatchResponseEvent(view.get(), resource, event, error);
}

void resourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                         gpointer data) {
    auto* navigation = static_cast<NavigationWatch*>(data);
    // Resources loaded in a view whose runtime is gone are not watched at all.
    if (!Lifetime<WebKitExtensionRuntime>::get(navigation->runtime)) return;
    // The view is left empty here and set on the next line, as a weak reference has to be
    // initialised in place.
    auto* watch = new ResourceWatch{navigation->runtime, {}, false};
    g_weak_ref_init(&watch->view, view);
    // Under its navigation watch's name: another runtime watching the view keeps its own.
    g_object_set_data_full(G_OBJECT(resource), (navigation->name + "-request").c_str(), watch, [](gpointer data) {
        auto* watch = static_cast<ResourceWatch*>(data);
        g_weak_ref_clear(&watch->view);
        delete watch;
    });
    // The response's arrival is the one signal for both events, so they are told one right after
    // the other.
    g_signal_connect(resource, "notify::response",
                     G_CALLBACK(+[](WebKitWebResource* resource, GParamSpec*, gpointer data) {
                         tellOfResource(resource, "onHeadersReceived", nullptr, data);
                         tellOfResource(resource, "onResponseStarted", nullptr, data);
                     }),
                     watch);
    g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* resource, gpointer data) {
                         tellOfResource(resource, "onCompleted", nullptr, data);
                     }),
                     watch);
    g_signal_connect(resource, "failed",
                     G_CALLBACK(+[](WebKitWebResource* resource, GError* error, gpointer data) {
                         tellOfResource(resource, "onErrorOccurred", error, data);
                     }),
                     watch);
    // The frame's start may come from its web process after the engine told of the resource.
    auto* frame = new FrameResource;
    g_weak_ref_init(&frame->view, view);
    frame->name = navigation->name;
    // Kept now, because the resource's own address moves along with redirects.
    const char* asked = request ? webkit_uri_request_get_uri(request) : nullptr;
    frame->firstURL = asked ? asked : "";
    // This second handler on "failed" has data of its own, owned by the connection. It serves the
    // frames' navigation events, the first one the request events, and neither depends on the
    // other.
    g_signal_connect_data(
        resource, "failed", G_CALLBACK(frameResourceFailed), frame,
        [](gpointer data, GClosure*) {
            auto* frame = static_cast<FrameResource*>(data);
            g_weak_ref_clear(&frame->view);
            delete frame;
        },
        GConnectFlags(0));
}

// Called once for each view of the session. It attaches one NavigationWatch and feeds it from four
// signals: load changes and failures of the main frame, resources, and the web process's messages
// on other frames.
void WebKitExtensionRuntime::watchNavigation(WebKitWebView* view) {
    auto* watch = new NavigationWatch;
    watch->runtime = lifetime_.weak();
    // Needs no guard of its own, as the callers of `dispatch` check the watch's weak runtime
    // first.
    watch->dispatch = [this](WebKitWebView* view, NavigationEventFacts facts) {
        dispatchNavigation(view, std::move(facts));
    };
    // A name of its own, so that no later runtime's watch replaces it under its signals.
    static std::uint64_t watches = 0;
    watch->name = "mirl-navigation-" + std::to_string(++watches);
    // The watch goes with the view; a runtime that went first leaves it telling no one.
    g_object_set_data_full(G_OBJECT(view), watch->name.c_str(), watch,
                           [](gpointer data) { delete static_cast<NavigationWatch*>(data); });
    // The handlers take the bare watch. GObject drops an object's signal handlers before its
    // attached data, so none of them runs with a watch already freed.
    g_signal_connect(view, "load-changed", G_CALLBACK(navigationLoadChanged), watch);
    g_signal_connect(view, "load-failed", G_CALLBACK(navigationLoadFailed), watch);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(resourceLoadStarted), watch);
    g_signal_connect(view, "user-message-received", G_CALLBACK(frameNavigationMessage), watch);
    // Lets answerRequest find the view a request belongs to, as web processes name only the page's
    // id.
    requestViews_[webkit_web_view_get_page_id(view)] = weakView(view);
}

// Keeps what a web process said of a request, since the engine's resource signals know neither its
// id, nor its frame, nor its type. Entries are kept per page and by address, so two requests of a
// page for one address share an entry and the later one's facts stand.
void WebKitExtensionRuntime::rememberRequest(const webrequest::Ask& ask, bool cancelled) {
    auto& told = toldRequests_[ask.pageID];
    // Enough for a page's requests in flight; older ones are forgotten.
    if (told.size() >= 512) told.clear();
    auto& request = told[ask.url];
    request.requestID = ask.requestID;
    request.type = ask.type;
    request.frameID = ask.frameID;
    request.parentFrameID = ask.parentFrameID;
    // Once set, it stays set until the entry goes. The entry is written first with false, then
    // with true when a listener cancels, and a later event for the same request must not undo
    // that.
    request.cancelled = request.cancelled || cancelled;
}

// Turns a signal of the engine into the same Ask that web processes send, so answerRequest can
// choose the listeners for response events too.
void WebKitExtensionRuntime::dispatchResponseEvent(WebKitWebView* view, WebKitWebResource* resource,
                                                   const char* event, const GError* error) {
    // Asked first because each resource of each watched view comes through here; with no listener
    // for the event, nothing is built.
    bool heard = false;
    for (const auto& [id, loaded] : loaded_)
        for (const auto& [weak, listener] : loaded.requestListeners)
            if (listener.filter.event == event) heard = true;
    if (!heard) return;
    const char* uri = webkit_web_resource_get_uri(resource);
    // Addresses of schemes that request events don't cover are left out.
    if (!uri || !webrequest::observedScheme(uri)) return;
    webrequest::Ask ask;
    ask.pageID = webkit_web_view_get_page_id(view);
    ask.event = event;
    ask.url = uri;
    bool mainResource = webkit_web_view_get_main_resource(view) == resource;
    auto& told = toldRequests_[ask.pageID];
    auto found = told.find(ask.url);
    // With the id it had when it left, a listener can match the response to the request it saw
    // earlier.
    if (found != told.end()) {
        ask.requestID = found->second.requestID;
        ask.type = found->second.type;
        ask.frameID = found->second.frameID;
        ask.parentFrameID = found->second.parentFrameID;
    } else {
        // A request no listener heard of before it left: an id of the browser's own range.
        ask.requestID = (std::uint64_t{1} << 62) + ++lastBrowserRequestID_;
        // Without a remembered type, the view's main resource is a main_frame, and another's type
        // is worked out from its address alone. The id above starts at 2 to the power of 62 plus
        // 1, that is 4611686018427387905.
        ask.type = mainResource ? "main_frame" : webrequest::resourceTypeOf("", false, ask.url);
    }
    if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
        ask.statusCode = static_cast<std::uint16_t>(webkit_uri_response_get_status_code(response));
        // The response's headers travel in the Ask's requestHeaders. A name that occurs several
        // times gives several entries.
        if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
            soup_message_headers_foreach(
                headers,
                [](const char* name, const char* value, gpointer data) {
                    static_cast<webrequest::Headers*>(data)->emplace_back(name, value);
                },
                &ask.requestHeaders);
    }
    if (error) {
        // The engine reports a request stopped by a listener as it does other failures; the
        // remembered flag is what tells extensions that it was blocked.
        bool cancelled = found != told.end() && found->second.cancelled;
        ask.error = cancelled ? "net::ERR_BLOCKED_BY_CLIENT"
                              : navigationErrorText(g_error_matches(error, WEBKIT_NETWORK_ERROR,
                                                                    WEBKIT_NETWORK_ERROR_CANCELLED),
                                                    error->message ? error->message : "");
    }
    // The request is over, so its entry goes and the next request for the same address starts
    // afresh. `found` must not be used after this.
    if (std::string_view(event) == "onCompleted" || std::string_view(event) == "onErrorOccurred")
        if (found != told.end()) told.erase(found);
    // A response event only informs; whatever a listener returns is dropped. It is a named
    // variable because answerRequest takes the callback by reference.
    std::function<void(const webrequest::Answer&)> none = [](const webrequest::Answer&) {};
    answerRequest(ask, none);
}

namespace {

// Hands a request event to the listeners of a view numbered so; `done` gets what the deciding
// ones answered ({cancel, redirectUrl, requestHeaders}) as JSON, or the failure.
void callRequestListeners(WebKitWebView* view, const std::string& event, const JsonValue& details,
                          const std::vector<std::int64_t>& numbers,
                          std::function<void(bool, const std::string&)> done) {
    // The page keeps its listeners under numbers. Naming them here lets one call reach just the
    // ones whose filters fit: listeners 3 and 5 go as [3,5].
    JsonValue list = JsonValue::array();
    for (auto number : numbers) list.asArray().push_back(JsonValue(number));
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "name", "s", event.c_str());
    g_variant_dict_insert(&dict, "details", "s", writeJson(details).c_str());
    g_variant_dict_insert(&dict, "numbers", "s", writeJson(list).c_str());
    GVariantHandle arguments(g_variant_ref_sink(g_variant_dict_end(&dict)));
    using Done = std::function<void(bool, const std::string&)>;
    // A page that has no __mirlWebRequest, as one that is loading anew, answers "null", which is
    // read as no decision.
    webkit_web_view_call_async_javascript_function(
        view,
        "if (typeof __mirlWebRequest !== 'function') return 'null';\n"
        "return JSON.stringify(await __mirlWebRequest(name, JSON.parse(details), JSON.parse(numbers)));",
        -1, arguments.get(), nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* error = nullptr;
            auto value = GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, &error));
            GErrorHandle failure(error);
            // A failed call is told apart from an empty answer, so that answerRequest can report
            // the extension's page.
            if (!value) return (*done)(false, failure ? failure->message : "The listener failed.");
            GCharHandle text(jsc_value_to_string(value.get()));
            (*done)(true, text ? text.get() : "null");
        },
        new Done(std::move(done)));
}

}  // namespace

// Called for each listener that is added, but the mark on the view lets the signal be connected
// only once.
void WebKitExtensionRuntime::watchRequestListeners(WebKitWebView* view) {
    // A page that loads anew (a reload, another document) has none of its listeners left.
    if (view && !g_object_get_data(G_OBJECT(view), "mirl-request-listeners")) {
        g_object_set_data(G_OBJECT(view), "mirl-request-listeners", GINT_TO_POINTER(1));
        using Weak = std::weak_ptr<WebKitExtensionRuntime*>;
        g_signal_connect_data(
            view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                // The start is the right moment: the old document's listeners go before the new
                // document's scripts can add theirs.
                if (event != WEBKIT_LOAD_STARTED) return;
                auto* runtime = Lifetime<WebKitExtensionRuntime>::get(*static_cast<Weak*>(data));
                // The handler may outlive the runtime, as it goes with the view.
                if (!runtime) return;
                for (auto& [id, loaded] : runtime->loaded_)
                    std::erase_if(loaded.requestListeners,
                                  [&](const auto& entry) { return viewOf(entry.first).get() == view; });
                // The web processes would otherwise go on asking for listeners that no longer
                // exist.
                runtime->announceRequestListeners();
            }),
            new Weak(lifetime_.weak()), [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); },
            GConnectFlags(0));
    }
}

// Sends the complete set each time, replacing the one before, so it has to be called after each
// change to listeners or to followingRuleMatches_.
void WebKitExtensionRuntime::announceRequestListeners() {
    std::vector<webrequest::ListenerFilter> filters;
    for (auto& [id, loaded] : loaded_) {
        // Listeners of pages that went hear nothing more.
        std::erase_if(loaded.requestListeners, [](const auto& entry) { return !viewOf(entry.first); });
        // The listeners stay stored but are not announced while the extension lacks the
        // permission.
        if (!holdsPermission(loaded.record, "webRequest")) continue;
        for (const auto& [view, listener] : loaded.requestListeners) filters.push_back(listener.filter);
    }
    // The requests that leave, for the matches of the extensions that keep theirs; no one waits.
    if (followingRuleMatches_) {
        // Not marked as blocking, so requests don't wait for it; it only makes sure that
        // onBeforeRequest is told for every address.
        webrequest::ListenerFilter matches;
        matches.key = stoppedLoadsOwner;
        matches.event = "onBeforeRequest";
        matches.urls = {"<all_urls>"};
        filters.push_back(std::move(matches));
    }
    WebRequestChannel::setListeners(this, std::move(filters));
}

// Serves the web processes' requests and, through dispatchResponseEvent, the engine's response
// events. False means the page isn't one of this runtime's. True means the matter is taken on, and
// `answer` gets the combined decision once the deciding listeners have spoken or their time is up.
bool WebKitExtensionRuntime::answerRequest(const webrequest::Ask& ask,
                                           std::function<void(const webrequest::Answer&)>& answer) {
    auto known = requestViews_.find(ask.pageID);
    if (known == requestViews_.end()) {
        // A view's page changes its id when a navigation moves it to another web process.
        for (auto entry = requestViews_.begin(); entry != requestViews_.end();) {
            // The search also clears out views that are gone, as nothing else removes them from
            // requestViews_.
            auto held = viewOf(entry->second);
            if (!held) {
                entry = requestViews_.erase(entry);
                continue;
            }
            if (webkit_web_view_get_page_id(held.get()) == ask.pageID) {
                // The reference is copied out before the erase frees it. After that the iterator
                // is invalid, hence the break as soon as the entry is back under its new id.
                auto moved = entry->second;
                requestViews_.erase(entry);
                known = requestViews_.emplace(ask.pageID, std::move(moved)).first;
                break;
            }
            ++entry;
        }
        if (known == requestViews_.end()) return false;
    }
    auto view = viewOf(known->second);
    if (!view) {
        requestViews_.erase(known);
        return false;
    }
    // -1 is the tab of a view that isn't one.
    std::int64_t tab = tabOf(view.get()).value_or(-1);
    // A request seen here got past the engine's filters, so it is recorded as not stopped. Stopped
    // ones come from the script that watchStoppedLoads listens to.
    if (followingRuleMatches_ && ask.event == "onBeforeRequest") {
        DeclarativeNetRequestRequest request;
        request.url = ask.url;
        request.type = ask.type;
        request.method = ask.method;
        recordRuleMatches(view.get(), std::move(request), false, std::to_string(ask.requestID));
    }
    // An extension's own page is seen by that extension alone.
    std::string viewURI = webkit_web_view_get_uri(view.get()) ? webkit_web_view_get_uri(view.get()) : "";
    // Holds the extension's key when the view shows an extension's page: what stands between the
    // scheme's prefix and the next slash, in lower case. For another page it stays empty and shuts
    // nobody out.
    std::string ownKey;
    if (viewURI.starts_with(webprocess::extensionSchemePrefix)) {
        ownKey = viewURI.substr(std::strlen(webprocess::extensionSchemePrefix));
        ownKey = asciiLowercased(ownKey.substr(0, ownKey.find('/')));
    }
    double now = static_cast<double>(g_get_real_time()) / 1000.0;
    // One entry for each pair of extension and listening page, so a page with several fitting
    // listeners is called once with all their numbers. The strong reference keeps the page alive
    // until it has been called.
    struct Target {
        Uuid recordID;
        std::string key;
        GObjectRef<WebKitWebView> view;
        std::vector<std::int64_t> numbers;
        bool blocking = false;
        bool requestHeaders = false;
    };
    std::vector<Target> targets;
    for (const auto& [id, loaded] : loaded_) {
        if (!holdsPermission(loaded.record, "webRequest")) continue;
        std::string key = asciiLowercased(loaded.key);
        if (!ownKey.empty() && ownKey != key) continue;
        // Access is needed twice: to the address asked for and to the site that asks. The
        // initiator is an origin without a path, so a slash is added to make it an address the
        // check can take.
        if (!mayScriptInPage(loaded.record, ask.url)) continue;
        if (!ask.initiator.empty() && !mayScriptInPage(loaded.record, ask.initiator + "/")) continue;
        for (const auto& [weak, listener] : loaded.requestListeners) {
            if (!requestListenerHears(listener, ask, tab)) continue;
            auto listening = viewOf(weak);
            // A page that closed since it registered is skipped; its entry is cleared at the next
            // announcement.
            if (!listening) continue;
            auto target = std::find_if(targets.begin(), targets.end(), [&](const Target& known) {
                return known.recordID == id && known.view.get() == listening.get();
            });
            if (target == targets.end()) target = targets.insert(targets.end(), Target{id, key, listening});
            target->numbers.push_back(listener.number);
            // What one of the page's listeners needs is given to the call for all of them: it
            // waits if one is blocking, and shows the headers if one asked for them.
            target->blocking = target->blocking || listener.filter.blocking;
            target->requestHeaders = target->requestHeaders || listener.filter.requestHeaders;
        }
    }
    // Only targets with a blocking listener take part in the decision, each under its position as
    // text. With three targets of which the first and last block, the names are "0" and "2".
    std::vector<std::string> deciding;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i].blocking) deciding.push_back(std::to_string(i));
    // `late` may run after this function has returned and `targets` is gone, so it keeps the ids
    // alone, in the same order.
    std::vector<Uuid> recordIDs;
    for (const auto& target : targets) recordIDs.push_back(target.recordID);
    // The extensions page hears once of an extension whose listeners let a request go on
    // undecided.
    auto tellOnce = [weak = lifetime_.weak()](const Uuid& recordID, const std::string& text) {
        auto* runtime = Lifetime<WebKitExtensionRuntime>::get(weak);
        if (!runtime) return;
        auto found = runtime->loaded_.find(recordID);
        if (found == runtime->loaded_.end() || found->second.reportedLateListener) return;
        // Marked even when no report hook is set. The flag belongs to the loaded extension, so
        // loading it again allows another report.
        found->second.reportedLateListener = true;
        if (runtime->browserCalls_.report) runtime->browserCalls_.report(recordID, "request", text);
    };
    auto late = [tellOnce, recordIDs](const std::string& index) {
        // Turns the participant's name back into its position: "2" is the third target.
        tellOnce(recordIDs[std::stoul(index)],
                 "a listener did not decide about a request within " +
                     std::to_string(webrequest::webRequestAnswerDeadlineMilliseconds) +
                     " milliseconds; the request went on unchanged.");
    };
    bool told =
        ask.event == "onBeforeRequest" || ask.event == "onBeforeSendHeaders" || ask.event == "onSendHeaders";
    // Recorded before any listener is asked, so that the response finds the request even when the
    // answers take long.
    if (told) rememberRequest(ask, false);
    // Keeps its own copies of the Ask and the callback, since both were lent to this call only. A
    // cancellation is noted first, as the failure it causes is told later and should read as
    // blocked.
    auto decided = [this, weak = lifetime_.weak(), ask, answer](webrequest::Answer given) {
        if (given.cancel && Lifetime<WebKitExtensionRuntime>::get(weak)) rememberRequest(ask, true);
        answer(given);
    };
    // Started before the listeners are called, since their answers are handed to it.
    auto gathering = BlockingGathering::start(queue_, deciding, decided, late);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Target& target = targets[i];
        // Made anew for each target, because the headers are shown only to pages that asked for
        // them.
        auto details = requestEventDetails(ask, tab, now, target.requestHeaders);
        bool blocking = target.blocking;
        callRequestListeners(target.view.get(), ask.event, details, target.numbers,
                             [gathering, blocking, index = std::to_string(i), key = target.key, tellOnce,
                              recordID = target.recordID](bool succeeded, const std::string& text) {
                                 if (!blocking) return;
                                 // After the deadline the gathering has finished and the extension
                                 // was reported already, so a failure that comes later says
                                 // nothing new.
                                 if (!succeeded && !gathering->finished())
                                     tellOnce(recordID,
                                              "a listener's page failed while it was to decide about a "
                                              "request (" +
                                                  text + "); the request went on unchanged.");
                                 // Stays null when the call failed or the text isn't JSON. It is
                                 // still handed on, so that the gathering needn't wait for this
                                 // target until the deadline.
                                 JsonValue response;
                                 try {
                                     if (succeeded) response = parseJson(text);
                                 } catch (const std::exception&) {
                                     // Not JSON: no decision.
                                 }
                                 gathering->answered(index, readBlockingResponse(response, key));
                             });
    }
    return true;
}

// Tells only of views that are tabs. An extension hears of a navigation if it has webNavigation
// and may reach the address, so websites it wasn't granted stay unseen.
void WebKitExtensionRuntime::dispatchNavigation(WebKitWebView* view, NavigationEventFacts facts) {
    auto tab = tabOf(view);
    if (!tab) return;
    facts.tab = *tab;
    auto arguments = JsonValue::array({navigationEventDetails(facts)});
    std::string name = navigationEventName(facts.event);
    for (const auto& [id, loaded] : loaded_)
        if (holdsPermission(loaded.record, "webNavigation") && mayScriptInPage(loaded.record, facts.url))
            dispatchToPages(loaded.key, name, arguments);
}

// Matches the watch on the cookie jar to whether any loaded extension may read cookies. Called
// after each change to the extensions or their grants, it does nothing when the state already
// fits.
void WebKitExtensionRuntime::followCookies() {
    bool wanted = std::any_of(loaded_.begin(), loaded_.end(), [](const auto& entry) {
        return holdsApiPermission(entry.second.record, "cookies");
    });
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session());
    // A handler id of 0 means not watching, as GLib never gives it to a connected handler.
    if (wanted == (cookieWatch_.handler != 0)) return;
    if (!wanted) {
        g_signal_handler_disconnect(manager, cookieWatch_.handler);
        // A read under way still lands, into a watch that starts over.
        cookieWatch_.handler = 0;
        cookieWatch_.last.reset();
        cookieWatch_.changedSinceRead = false;
        return;
    }
    // Connected with the runtime as a bare pointer, so followCookies and the destructor must
    // disconnect it.
    cookieWatch_.handler = g_signal_connect_swapped(
        manager, "changed",
        G_CALLBACK(+[](WebKitExtensionRuntime* runtime) { runtime->jarChanged(); }), this);
    // The first read is what later changes are told against.
    jarChanged();
}

// Gathers bursts into few reads. Ten signals in a row post one task, because `posted` stays set
// until it runs. A change that comes during a read only raises `changedSinceRead`, and the end of
// that read starts another.
void WebKitExtensionRuntime::jarChanged() {
    cookieWatch_.changedSinceRead = true;
    if (cookieWatch_.reading || cookieWatch_.posted) return;
    cookieWatch_.posted = true;
    queue_.post(lifetime_.guard([](WebKitExtensionRuntime& runtime) {
        runtime.cookieWatch_.posted = false;
        runtime.readCookies();
    }));
}

void WebKitExtensionRuntime::readCookies() {
    // The watch may have been ended between the posting and now.
    if (!cookieWatch_.handler) return;
    cookieWatch_.reading = true;
    // Lowered before the read begins, so a change during the read raises it again and is not lost.
    cookieWatch_.changedSinceRead = false;
    cookieJar()->fetchCookies(lifetime_.guard([](WebKitExtensionRuntime& runtime,
                                                 std::vector<WebsiteCookie> cookies) {
        auto& watch = runtime.cookieWatch_;
        watch.reading = false;
        if (!watch.handler) return;
        // The engine says only that something changed. What changed is found by comparing two full
        // reads, so the first read tells nothing and just sets the state to compare with.
        if (watch.last)
            for (const auto& change : cookieChanges(*watch.last, cookies, runtime.clock_.now()))
                runtime.dispatchEvent("cookies.onChanged",
                                      [&change](const InstalledExtension& record) -> std::optional<JsonValue> {
                                          // Made for each extension separately, as one may get no
                                          // event for a cookie that another does.
                                          auto given = cookieChangeEvent(change, record);
                                          if (!given) return std::nullopt;
                                          return JsonValue::array({std::move(*given)});
                                      });
        // Replaced after the comparison, so the next read is measured against this one.
        watch.last = std::move(cookies);
        if (watch.changedSinceRead) runtime.jarChanged();
    }));
}

// With no data store, the default session is wrapped in a new one that holds a reference of its
// own.
std::shared_ptr<WebsiteDataStore> WebKitExtensionRuntime::cookieJar() {
    if (dataStore_) return dataStore_;
    return std::make_shared<WebKitDataStore>(GObjectRef<WebKitNetworkSession>::retain(session()));
}

SideFileProblem WebKitExtensionRuntime::fileProblem() {
    // Looks the browser's hook up when told: the side files are read before it may be set.
    return [this](const std::string& text) {
        if (browserCalls_.fileProblem) browserCalls_.fileProblem(text);
    };
}

// The extension's key is copied into the callback, because load later moves `loaded` into loaded_
// and the reference would no longer be good.
std::unique_ptr<ExtensionAlarms> WebKitExtensionRuntime::makeAlarms(const Loaded& loaded) {
    // Kept beside the extension's copies, so they go to the Trash with it.
    return std::make_unique<ExtensionAlarms>(
        loaded.folder.parent_path() / "alarms.json", clock_, queue_,
        [this, key = loaded.key](const JsonValue& alarm) {
            dispatchToPages(key, "alarms.onAlarm", JsonValue::array({alarm}));
        },
        fileProblem());
}

// Runs when the background's load has ended, so its listeners are there to hear why it started.
// With no marker file the reason is "install"; with "1.2" noted and "1.3" in the manifest it is
// "update" with 1.2 as the previous version; with the same version it is runtime.onStartup without
// arguments.
void WebKitExtensionRuntime::announceStart(const Uuid& recordID) {
    auto found = loaded_.find(recordID);
    if (found == loaded_.end() || !found->second.background) return;
    Loaded& loaded = found->second;
    // The version the background last started with, beside the extension's copies; noted
    // on the main thread only at start of the extension, which reads it back next time.
    auto marker = loaded.folder.parent_path() / "started-version";
    std::string version =
        stringMember(loaded.manifest, "version") ? *stringMember(loaded.manifest, "version") : "";
    // Nothing means there is no readable marker, which is kept apart from a marker that holds an
    // empty text.
    std::optional<std::string> previous;
    if (std::ifstream in(marker); in) previous = std::string(std::istreambuf_iterator<char>(in), {});
    std::string name = "runtime.onInstalled";
    JsonValue arguments = JsonValue::array();
    if (!previous)
        arguments.push_back(JsonValue::object({{"reason", "install"}}));
    else if (*previous != version)
        arguments.push_back(JsonValue::object({{"reason", "update"}, {"previousVersion", *previous}}));
    else
        name = "runtime.onStartup";
    // A missing marker differs from any version, the empty one too, so a first start is always
    // noted. If the write fails, the start goes on and the next one compares with the older note.
    if (previous != version) {
        try {
            writeFileAtomically(marker, version);
        } catch (const std::exception& error) {
            g_warning("The start of %s couldn’t be noted: %s", loaded.key.c_str(), error.what());
        }
    }
    dispatchWithoutGesture(loaded.background.get(), name, writeJson(arguments));
    // Alarms that came due while the browser wasn't running fire now that it listens.
    if (loaded.alarms) loaded.alarms->start();
}

// Puts new grants in place without loading the extension again, so its background and open pages
// go on. The new record is stored first, since each step after it reads permissions or hosts from
// there. The extension must be loaded.
void WebKitExtensionRuntime::regrant(const Uuid& recordID, const InstalledExtension& record) {
    Loaded& loaded = loaded_.at(recordID);
    // Read before the record is replaced, as the comparison below needs the old grants.
    bool keptMatches = keepsRuleMatches(loaded.record);
    loaded.record = record;
    // The rules are matched again where the extension may now read what matched, and no more where
    // it may not.
    if (loaded.requestRules && keptMatches != keepsRuleMatches(record)) {
        loaded.matches.clear();
        compileRequestRules(recordID);
    }
    // The content scripts follow the websites granted now.
    try {
        // The new scripts are made before `set` is called. If a file can't be read, the exception
        // comes first and the earlier scripts stay installed.
        ExtensionContentScripts::set(session(), loaded.key,
                                     contentScripts(loaded.manifest, loaded.folder, loaded.key, record.hosts,
                                                    announcedData(loaded.key)));
    } catch (const std::exception& error) {
        g_warning("The content scripts of %s couldn’t follow its grants: %s", loaded.key.c_str(),
                  error.what());
    }
    // Scripts registered at run time and user scripts are installed under owners of their own, so
    // each set has to be made again for the new hosts.
    if (loaded.registrations) installRegisteredScripts(loaded);
    installUserScripts(recordID);
    followCookies();
    if (browserCalls_.keep) browserCalls_.keep(record);
}

// Null both for an extension that isn't loaded and for one without the userScripts permission.
UserScriptHost* WebKitExtensionRuntime::userScriptHost(const Uuid& recordID) const {
    auto found = loaded_.find(recordID);
    return found == loaded_.end() ? nullptr : found->second.userScripts.get();
}

// Builds the complete set from the host's registrations and replaces the last one, so a
// registration that was removed disappears as well. It is the host's `changed` callback and also
// runs on load and on new grants.
void WebKitExtensionRuntime::installUserScripts(const Uuid& recordID) {
    auto found = loaded_.find(recordID);
    if (found == loaded_.end() || !found->second.userScripts) return;
    Loaded& loaded = found->second;
    ExtensionContentScripts::Scripts made;
    for (const auto& plan : loaded.userScripts->plans(loaded.record.hosts, {})) {
        // The web processes learn each world's name before any of its scripts arrive.
        if (!plan.world.empty()) ExtensionTransport::announceWorld(plan.world, asciiLowercased(loaded.key));
        // As in contentScripts, the arrays borrow from `plan` and are used up within this turn.
        auto allow = nullTerminated(plan.allowList);
        auto block = nullTerminated(plan.blockList);
        auto frames =
            plan.allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        auto time = plan.documentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                       : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
        // A plan without a world runs in the page's own; the others get the one they name, and one
        // extension may use several.
        made.scripts.emplace_back(
            plan.world.empty()
                ? webkit_user_script_new(plan.source.c_str(), frames, time, allow.data(), block.data())
                : webkit_user_script_new_for_world(plan.source.c_str(), frames, time, plan.world.c_str(),
                                                   allow.data(), block.data()),
            webkit_user_script_unref);
    }
    // Under an owner of its own, so replacing user scripts leaves the manifest's and the
    // registered ones alone.
    ExtensionContentScripts::set(session(), userScriptsOwner(loaded.key), std::move(made));
}

// Passes a message from a user script's world to the extension's user script host, along with what
// the runtime itself knows of the frame. The world's name must carry the user script prefix, so
// ordinary content scripts and pages are refused.
void WebKitExtensionRuntime::answerUserScriptPage(Loaded& loaded, WebKitWebView* view,
                                                  const ExtensionCallSource& source,
                                                  const ExtensionCall& call,
                                                  std::function<void(bool, const std::string&)> reply) {
    if (!loaded.userScripts || !source.world.starts_with(webprocess::userScriptWorldPrefix))
        return reply(false, "User script access denied.");
    std::string identity = viewIdentity(view);
    // emplace succeeds only the first time a view is seen, and only then is the cleanup attached.
    if (userScriptViews_.emplace(identity, view).second) {
        // A view that goes takes its documents and their ports with it.
        struct Watch {
            std::weak_ptr<WebKitExtensionRuntime*> runtime;
            std::string identity;
        };
        // The name holds the runtime's address too, so another runtime using the view keeps its
        // own watch.
        g_object_set_data_full(
            G_OBJECT(view),
            ("mirl-user-scripts-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" + identity)
                .c_str(),
            new Watch{lifetime_.weak(), identity}, [](gpointer data) {
                std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
                auto* self = Lifetime<WebKitExtensionRuntime>::get(watch->runtime);
                if (!self) return;
                // The identity is the view's address and may be given to a new view later. Erasing
                // it and detaching it from each extension's host keeps the new view from
                // inheriting the old one's documents and ports.
                self->userScriptViews_.erase(watch->identity);
                for (auto& [id, other] : self->loaded_)
                    if (other.userScripts) other.userScripts->detach(watch->identity);
            });
    }
    // Filled from the call's source and the browser's state, not from the message, so a script
    // can't claim another frame, address or tab.
    UserScriptFrame frame;
    frame.view = identity;
    frame.world = source.world;
    frame.frameID = source.frameID;
    frame.mainFrame = source.mainFrame;
    frame.url = source.url;
    if (browserCalls_.pages)
        for (const auto& [number, page] : browserCalls_.pages())
            if (auto* shown = dynamic_cast<WebKitPage*>(page.get()); shown && shown->view() == view)
                frame.tab = number;
    auto views = ExtensionContentScripts::viewsOf(session());
    // Whether the view is among those that get content scripts.
    frame.attached = std::find(views.begin(), views.end(), view) != views.end();
    frame.reachable = mayScriptInPage(loaded.record, source.url);
    loaded.userScripts->handlePageMessage(
        frame, call.args[0], [reply](bool succeeded, const JsonValue& answer) {
            // A refusal whose answer isn't a text falls back to the general wording.
            if (succeeded) return reply(true, writeJson(answer));
            reply(false, answer.isString() ? answer.asString() : "User script access denied.");
        });
}

// Serves the calls that put scripts or styles into a tab. First the arguments are checked and the
// files read, then the tab is found, and only then are the frames asked for; a failure at any step
// is answered right there.
void WebKitExtensionRuntime::inject(const Loaded& loaded, const ExtensionCall& call, bool version2,
                                    std::function<void(bool, const std::string&)> reply) {
    ExtensionInjection injection;
    // Files are read through the callback, within the extension's own folder. Bad arguments arrive
    // as an exception whose text is the answer.
    try {
        injection = extensionInjection(
            call.api, call.args[0],
            [&](const std::string& file) { return ExtensionScheme::readFile(loaded.folder, file); },
            version2);
    } catch (const ExtensionCallError& error) {
        return reply(false, error.what());
    }
    // The hook gives two facts: the page, and through `url` the tab's address. Neither means there
    // is no such tab; an address without a web page means the tab exists but has no view to inject
    // into.
    std::optional<std::string> url;
    auto page = browserCalls_.page ? browserCalls_.page(injection.tab, url) : nullptr;
    auto* shown = dynamic_cast<WebKitPage*>(page.get());
    std::string noTab = "No tab with id: " + std::to_string(injection.tab) + ".";
    if (!url && !shown) return reply(false, noTab);
    // For a tab without a view, the wording depends on the grants: the missing permission is named
    // only where the extension may not reach the address.
    if (!shown)
        return reply(false, mayScriptInPage(loaded.record, url)
                                ? noTab
                                : "Cannot access contents of the page. Extension manifest must request "
                                  "permission to access the respective host.");
    // An empty world stands for the page's own, here and in the message to the web process.
    std::string world = injection.mainWorld ? "" : contentScriptWorld(loaded.key);
    injectInFrames(shown->view(), loaded.record, loaded.key, std::move(injection), world, std::move(reply));
}

// Tells whether the registrations could be installed. It needs the extension's data to have been
// announced, as localized style sheets take their messages from there.
bool WebKitExtensionRuntime::installRegisteredScripts(const Loaded& loaded) {
    // The registrations are dressed as a manifest that holds nothing but content scripts, so
    // contentScripts can treat both alike.
    auto manifest = JsonValue::object({{"content_scripts", loaded.registrations->manifestEntries()}});
    try {
        ExtensionContentScripts::set(session(), registeredScriptsOwner(loaded.key),
                                     contentScripts(manifest, loaded.folder, loaded.key, loaded.record.hosts,
                                                    announcedData(loaded.key)));
        return true;
    } catch (const std::exception&) {
        // A file that went since it was registered: the scripts stay as they were.
        return false;
    }
}

// Takes copies of the record and the key into the callback, because the extension may be unloaded
// while the web process lists the frames.
void WebKitExtensionRuntime::injectInFrames(WebKitWebView* view, const InstalledExtension& record,
                                            const std::string& key, ExtensionInjection injection,
                                            const std::string& world,
                                            std::function<void(bool, const std::string&)> reply) {
    // The page's web process tells which frames it shows; the grants decide which of them the
    // injection reaches.
    PageFrames::ask(view, [record, key, injection = std::move(injection), world, reply = std::move(reply)](
                              WebKitWebView* view, std::vector<InjectionFrame> frames) mutable {
        // Which frames are meant is known only now. An injection that the grants or its own
        // options rule out throws, and its text becomes the answer.
        std::vector<InjectionFrame> chosen;
        try {
            chosen = injectionFrames(record, injection, frames);
        } catch (const ExtensionCallError& error) {
            return reply(false, error.what());
        }
        // Scripts all go through the web process; what follows concerns styles only.
        if (!injection.style) return runInFrames(view, injection, chosen, world, std::move(reply));
        // A style goes beside the page's own style sheets where the engine can name the frame's
        // document; only a frame without an address of its own takes it as an element.
        std::vector<InjectionFrame> elementFrames;
        std::string owner = insertedStylesOwner(key, webkit_web_view_get_network_session(view));
        for (const auto& frame : chosen) {
            // Without a pattern, the engine can't be told which document the sheet is meant for.
            auto pattern = insertedStylePattern(frame);
            if (!pattern)
                elementFrames.push_back(frame);
            else if (injection.style->removal)
                InsertedStyles::remove(view, owner, frame, *injection.style);
            else
                InsertedStyles::insert(view, owner, frame, *pattern, *injection.style);
        }
        // Sheets the engine holds are in place at once, so with no frame left over there is
        // nothing to wait for.
        if (elementFrames.empty()) return reply(true, "null");
        runInFrames(view, injection, elementFrames, world, std::move(reply));
    });
}

// Runs one piece of code in each of the frames and gathers what they return. The reply is sent
// from the frames' answers, so the caller must pass at least one frame.
void WebKitExtensionRuntime::runInFrames(WebKitWebView* view, const ExtensionInjection& injection,
                                         const std::vector<InjectionFrame>& frames, const std::string& world,
                                         std::function<void(bool, const std::string&)> reply) {
    // The results in the order of the frames; the first failure answers for all.
    struct Gathering {
        std::function<void(bool, const std::string&)> reply;
        // Sized beforehand and filled by position, since the frames answer in no fixed order.
        std::vector<JsonValue> results;
        std::size_t waiting = 0;
        // Once set, later answers are ignored, so the reply isn't called a second time.
        bool failed = false;
    };
    // One for each message sent; all of them share the Gathering, which lives until the last
    // callback has run.
    struct Asked {
        std::shared_ptr<Gathering> gathering;
        std::size_t index = 0;
        InjectionFrame frame;
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->reply = std::move(reply);
    gathering->results.resize(frames.size());
    gathering->waiting = frames.size();
    // Either a function's body or the text of the script files. After each file comes a line break
    // and a semicolon, so a file ending in a line comment, or without its last semicolon, doesn't
    // swallow the start of the next.
    std::string code;
    if (injection.functionBody) code = *injection.functionBody;
    for (const auto& script : injection.scripts) code += script + "\n;\n";
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const InjectionFrame& frame = frames[index];
        // The flag after `runAt` tells the web process that the code is a function's body and
        // gives its result with `return`.
        webkit_web_view_send_message_to_page(
            view,
            webkit_user_message_new(
                webprocess::runInFrame,
                g_variant_new(webprocess::runInFrameType, static_cast<guint64>(frame.engineID),
                              frame.documentID.c_str(), world.c_str(), injection.runAt.c_str(),
                              injection.functionBody.has_value(), code.c_str())),
            nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
                Gathering& gathering = *asked->gathering;
                auto reply = frameRunReply(object, result);
                if (gathering.failed) return;
                // A frame that was not found is named by the number extensions know; a script that
                // failed answers with its own error text.
                if (!reply.found || !reply.succeeded) {
                    gathering.failed = true;
                    // The frame went, or shows another document, before the script could run.
                    return gathering.reply(
                        false, reply.found ? reply.text
                                           : "Frame with ID " + std::to_string(asked->frame.frameID) + " was removed.");
                }
                JsonValue value;
                try {
                    value = parseJson(reply.text);
                } catch (const std::exception&) {
                    // A value JSON can't hold comes back as null, as in other browsers.
                }
                // Stored at the frame's place in the list, so with answers coming in the order 2,
                // 0, 1 the result still lists frame 0's first.
                gathering.results[asked->index] = JsonValue::object({{"documentId", asked->frame.documentID},
                                                                     {"frameId", asked->frame.frameID},
                                                                     {"result", std::move(value)}});
                // The last answer sends the reply.
                if (--gathering.waiting == 0)
                    gathering.reply(true, writeJson(JsonValue::array(gathering.results)));
            },
            new Asked{gathering, index, frame});
    }
}

// Finds the web page of the tab a call names in its first argument. Either it returns the page and
// has not replied, or it returns null and has, so the caller must do no more than return.
WebKitPage* WebKitExtensionRuntime::messagedTab(const ExtensionCall& call, const std::string& function,
                                                const std::function<void(bool, const std::string&)>& reply) {
    if (!call.args[0].isInteger()) {
        reply(false, "Wrong arguments for " + function + ".");
        return nullptr;
    }
    std::optional<std::string> url;
    auto page = browserCalls_.page ? browserCalls_.page(call.args[0].asInteger(), url) : nullptr;
    auto* shown = dynamic_cast<WebKitPage*>(page.get());
    // No address and no page means the id is unknown. An address without a web page is a tab in
    // which no content script can be listening.
    if (!url && !shown)
        reply(false, "No tab with id: " + std::to_string(call.args[0].asInteger()) + ".");
    else if (!shown)
        reply(false, noReceivingEnd);
    return shown;
}

// The message, the sender and the record are copied or written as JSON before the frames are asked
// for, as nothing lent to this call lasts until the answer.
void WebKitExtensionRuntime::sendToTab(const Loaded& loaded, const ExtensionCallSource& source,
                                       const ExtensionCall& call,
                                       std::function<void(bool, const std::string&)> reply) {
    auto* shown = messagedTab(call, "tabs.sendMessage", reply);
    if (!shown) return;
    // Every frame's content scripts hear it, or the one frame or document the options name, each
    // through the page's web process, which reaches the frame's world for the extension.
    PageFrames::ask(shown->view(), [record = loaded.record, world = contentScriptWorld(loaded.key),
                                    options = call.args[2], message = writeJson(call.args[1]),
                                    sender = writeJson(messageSender(source)), reply = std::move(reply)](
                                       WebKitWebView* view, std::vector<InjectionFrame> frames) mutable {
        auto chosen = messageFrames(record, options, frames);
        // Each chosen frame answers once, found or not, so the count of frames is the count of
        // answers to expect.
        auto answers = std::make_shared<MessageAnswers>(chosen.size(), std::move(reply));
        for (const auto& frame : chosen)
            deliverToFrame(view, frame, world, message, sender,
                           [answers](bool taken, const std::string& text) { answers->heard(taken, text); });
    });
}

void WebKitExtensionRuntime::dispatchToContentScripts(const Loaded& loaded, const std::string& name,
                                                      const JsonValue& arguments) {
    // Written once and used for all views and frames.
    std::string text = writeJson(arguments);
    std::string world = contentScriptWorld(loaded.key);
    // Every frame the extension may reach may hold its content scripts, whatever the page's own
    // address.
    for (WebKitWebView* view : ExtensionContentScripts::viewsOf(session()))
        PageFrames::ask(view, [record = loaded.record, name, text, world](WebKitWebView* view,
                                                                           std::vector<InjectionFrame> frames) {
            // The frames are checked one by one: a page the extension may not reach can hold a
            // frame that it may, and the other way round.
            for (const auto& frame : frames)
                if (mayScriptInFrame(record, frame))
                    dispatchToFrame(view, world, frame.engineID, frame.frameID == 0, name, text);
        });
}

// Reaches the extension's own pages, its background among them, but not its content scripts. The
// event goes without the user's gesture, since alarms, cookie changes and navigations are not the
// user's doing.
void WebKitExtensionRuntime::dispatchToPages(const std::string& key, const std::string& name,
                                             const JsonValue& arguments) {
    std::string text = writeJson(arguments);
    for (WebKitWebView* view : ExtensionScheme::ownViewsOf(session(), key)) dispatchWithoutGesture(view, name, text);
}

// `arguments` is asked for each loaded extension, so each may get its own version of the event;
// where it returns nothing, that extension hears nothing.
void WebKitExtensionRuntime::dispatchEvent(const std::string& name, const EventArguments& arguments) {
    for (const auto& [id, loaded] : loaded_)
        if (auto given = arguments(loaded.record)) dispatchToPages(loaded.key, name, *given);
}

// The user pressed the command's keys, so dispatchToView is used, which runs the listeners as part
// of the user's gesture.
void WebKitExtensionRuntime::runCommand(const Uuid& recordID, const std::string& name, const JsonValue& tab) {
    auto found = loaded_.find(recordID);
    if (found == loaded_.end()) return;
    auto arguments = JsonValue::array({JsonValue(name), tab});
    // Handled apart from the other pages, as it alone may still have to load before it can listen.
    WebKitWebView* background = found->second.background.get();
    // A background that is still starting hears it once its page has loaded.
    for (WebKitWebView* view : ExtensionScheme::ownViewsOf(session(), found->second.key))
        if (view != background) dispatchToView(view, "commands.onCommand", writeJson(arguments));
    if (background)
        afterBackgroundLoads(background, [text = writeJson(arguments)](WebKitWebView* view) {
            dispatchToView(view, "commands.onCommand", text);
        });
}

// An extension without a background has nobody to hear the click, and nothing happens. The tab is
// written as JSON now, since the task may run later.
void WebKitExtensionRuntime::performAction(const Uuid& recordID, const JsonValue& tab) {
    WebKitWebView* background = backgroundView(recordID);
    if (!background) return;
    // A background that is still starting hears the click once its page has loaded.
    afterBackgroundLoads(background,
                         [tab = writeJson(tab)](WebKitWebView* view) { dispatchClick(view, tab); });
}

// Makes a view for one page of an extension, such as its popup. The caller owns the view; an empty
// reference means the extension isn't loaded or the address isn't one of its pages.
GObjectRef<WebKitWebView> WebKitExtensionRuntime::makePageView(const Uuid& recordID, const std::string& url,
                                                               bool popup) {
    auto found = loaded_.find(recordID);
    if (found == loaded_.end()) return {};
    const std::string base = ExtensionScheme::baseURL(found->second.key);
    // The address must begin with the extension's base and name something after it; the bare base
    // names no page.
    if (!url.starts_with(base) || url.size() == base.size()) return {};
    // Beside a background page the view shares its web process, where the page reaches the
    // background's window.
    WebKitWebView* background = found->second.backgroundPage ? found->second.background.get() : nullptr;
    const std::string policy = ExtensionScheme::policy(session(), found->second.key);
    // A related view takes its session and web process from the background, so the session is
    // named only in the other case. The new view's floating reference becomes the caller's.
    auto view = GObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
        background ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", background,
                                  "default-content-security-policy", policy.c_str(), nullptr)
                   : g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session(),
                                  "default-content-security-policy", policy.c_str(), nullptr)));
    // Both come before the load below, so the extension's files and API are ready when the page's
    // first script runs.
    ExtensionScheme::addOwnView(view.get(), found->second.key);
    ExtensionTransport::listen(view.get());
    // The view reads the extension's private files: its main frame stays on the extension's pages.
    g_signal_connect_data(
        view.get(), "decide-policy", G_CALLBACK(keepOnExtensionPages), new std::string(base),
        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
    if (popup) ExtensionPopupSizing::watch(view.get());
    // Last, after the handlers are connected, so none of them misses the first load.
    webkit_web_view_load_uri(view.get(), url.c_str());
    return view;
}

// A store that isn't WebKit's has no session to give and is treated like none: the default session
// is used.
WebKitNetworkSession* WebKitExtensionRuntime::session() const {
    if (auto* store = dynamic_cast<WebKitDataStore*>(dataStore_.get())) return store->session();
    return webkit_network_session_get_default();
}

// Reads the manifest for display, before anything is installed. `done` always comes later through
// the queue, with either a reading or a failure, so callers needn't expect it within this call.
void WebKitExtensionRuntime::read(
    const std::filesystem::path& folder,
    std::function<void(std::optional<ExtensionReading>, std::exception_ptr)> done) {
    std::optional<ExtensionReading> reading;
    std::exception_ptr failure;
    try {
        auto manifest = readExtensionManifest(folder, preferredExtensionLocales());
        reading = ExtensionReading{manifest.displayName, manifest.manifest, manifest.requestedPermissions,
                                   manifest.requestedPermissionMatchPatterns, manifest.errors};
    } catch (...) {
        failure = std::current_exception();
    }
    queue_.post([reading = std::move(reading), failure, done = std::move(done)] { done(reading, failure); });
}

// Starts an extension, replacing a running one with the same record. The order is the point: data
// and worlds are announced, then files are served and scripts set, then the background loads, and
// last the entry joins loaded_. `done` is posted in each case, with the exception if a step threw.
void WebKitExtensionRuntime::load(const InstalledExtension& record, const std::filesystem::path& folder,
                                  const std::string& key, std::function<void(std::exception_ptr)> done) {
    std::exception_ptr failure;
    try {
        // Read before the previous version is stopped, so a folder whose manifest can't be read
        // leaves the running extension alone.
        auto manifest = readExtensionManifest(folder, preferredExtensionLocales());
        if (auto previous = loaded_.find(record.id); previous != loaded_.end()) {
            stop(record.id, previous->second);
            loaded_.erase(previous);
        }
        // The web processes learn the extension's data and world before any of its views or
        // scripts arrive.
        auto runtimeData = extensionRuntimeData(manifest, preferredExtensionLocales());
        // Made before anything of the new version is served, as an unreadable script file ends the
        // loading here.
        auto scripts = contentScripts(manifest.manifest, folder, key, record.hosts, runtimeData);
        auto background = extensionBackground(manifest.manifest);
        // The background's path and kind are added before the data is announced, since pages learn
        // of them from that text.
        if (auto path = backgroundDocumentPath(background)) runtimeData["background"] = *path;
        // A background page (not a worker's host) is a window the extension's other pages reach.
        const bool backgroundPage = background.kind == ExtensionBackground::Kind::page ||
                                    background.kind == ExtensionBackground::Kind::scripts;
        if (backgroundPage) runtimeData["backgroundPage"] = true;
        // The registered scripts installed further down read this back through announcedData.
        ExtensionTransport::announceData(key, writeJson(runtimeData));
        ExtensionTransport::announceWorld(contentScriptWorld(key), asciiLowercased(key));
        // Built up as a local and moved into loaded_ near the end. Callbacks made on the way
        // therefore keep ids, keys and paths and never a reference to it.
        Loaded loaded{record, key, folder, manifest.manifest, {}, {}};
        loaded.backgroundPage = backgroundPage;
        // The areas live beside the extension's copies, so they go to the Trash with it.
        loaded.storage = std::make_unique<ExtensionStorageAreas>(
            folder.parent_path(), holdsPermission(record, "unlimitedStorage"), fileProblem());
        // What an extension has no permission for is left unset, and the rest of the runtime tests
        // the pointer before using it.
        if (holdsPermission(record, "alarms")) loaded.alarms = makeAlarms(loaded);
        if (holdsPermission(record, "contextMenus") || holdsPermission(record, "menus"))
            loaded.menus = std::make_unique<ExtensionMenuItems>(
                keepsMenuItems(manifest.manifest) ? std::optional(folder.parent_path() / "menus.json")
                                                  : std::nullopt,
                fileProblem());
        ExtensionScheme::serve(session(), key, folder, manifest.manifest);
        ExtensionContentScripts::set(session(), key, std::move(scripts));
        // The registrations live beside the extension's copies, so they go to the Trash with it.
        loaded.registrations = std::make_unique<ContentScriptRegistrations>(
            folder.parent_path() / "registered-scripts.json", [folder](const std::string& path) {
                return ExtensionScheme::readFile(folder, path).has_value();
            });
        // Its result is left aside: a registered file that is gone doesn't keep the extension from
        // loading.
        installRegisteredScripts(loaded);
        if (holdsPermission(record, "userScripts")) {
            // The registrations live beside the extension's copies, in its record's folder.
            loaded.userScripts = std::make_unique<UserScriptHost>(
                record.id, asciiLowercased(key), ExtensionScheme::baseURL(key), record.permissions,
                folder.parent_path(), scriptSyntaxError, queue_);
            // The callbacks below find the extension by its id, as the host outlives this
            // function.
            Uuid id = record.id;
            loaded.userScripts->changed =
                lifetime_.guard([id](WebKitExtensionRuntime& self) { self.installUserScripts(id); });
            loaded.userScripts->deliver = lifetime_.guard(
                [](WebKitExtensionRuntime& self, const UserScriptFrame& frame, const std::string& operation,
                   const std::string& portID, const JsonValue& message) {
                    // The host names views by identity only. One that has gone is no longer in the
                    // map, and the message is dropped.
                    auto view = self.userScriptViews_.find(frame.view);
                    if (view == self.userScriptViews_.end()) return;
                    // The optional call passes over a document that has no user script runtime.
                    // Operation, port and message are written into the source as JSON.
                    std::string script = "globalThis.__mirlUserScriptRuntime?.receive(" +
                                         writeJson(JsonValue(operation)) + ", " +
                                         writeJson(JsonValue(portID)) + ", " + writeJson(message) + ");";
                    webkit_web_view_send_message_to_page(
                        view->second,
                        webkit_user_message_new(webprocess::evaluateInWorld,
                                                g_variant_new(webprocess::evaluateInWorldType,
                                                              static_cast<guint64>(frame.frameID),
                                                              frame.world.c_str(), script.c_str())),
                        nullptr, nullptr, nullptr);
                });
        }
        if (auto path = backgroundDocumentPath(extensionBackground(manifest.manifest))) {
            // Settings of its own, so that turning off the throttling touches no other view.
            auto settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
            turnOffTimerThrottling(settings.get());
            std::string policy = extensionPagePolicy(manifest.manifest);
            loaded.background = GObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
                g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session(), "settings", settings.get(),
                             "default-content-security-policy", policy.c_str(), nullptr)));
            // The view is known as the extension's own, and listened to, before its address is
            // loaded.
            ExtensionScheme::addOwnView(loaded.background.get(), key);
            if (backgroundPage) ExtensionScheme::setBackgroundView(session(), key, loaded.background.get());
            ExtensionTransport::listen(loaded.background.get());
            // Only an extension that may listen to requests can hold back pages while it starts.
            loaded.startingListeners = holdsPermission(record, "webRequest");
            if (loaded.startingListeners) {
                // A missing file reads as no events, as at a first start, which then waits only
                // for the page to load.
                std::ifstream noted(listenedEventsFile(folder));
                for (std::string event; std::getline(noted, event);)
                    if (!event.empty()) loaded.listenedBefore.insert(event);
            }
            webkit_web_view_load_uri(loaded.background.get(),
                                     (ExtensionScheme::baseURL(key) + *path).c_str());
            // Once its scripts ran, the background hears why it started.
            struct Starting {
                std::weak_ptr<WebKitExtensionRuntime*> runtime;
                Uuid recordID;
                gulong handler = 0;
            };
            // Freed by the connection's destroy function, also when the view goes before its load
            // ends.
            auto* starting = new Starting{lifetime_.weak(), record.id};
            starting->handler = g_signal_connect_data(
                loaded.background.get(), "load-changed",
                G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                    if (event != WEBKIT_LOAD_FINISHED) return;
                    auto* starting = static_cast<Starting*>(data);
                    // What is needed is copied out before the disconnect, after which `starting`
                    // isn't touched again.
                    auto runtime = starting->runtime;
                    Uuid recordID = starting->recordID;
                    g_signal_handler_disconnect(view, starting->handler);
                    auto* self = Lifetime<WebKitExtensionRuntime>::get(runtime);
                    if (!self) return;
                    // Comes before the settling below, so the background hears its start before
                    // waiting pages are let through.
                    self->announceStart(recordID);
                    // Its scripts ran: the listeners they add as they start are known now, or
                    // come as it hears all it heard in its last run.
                    if (auto found = self->loaded_.find(recordID); found != self->loaded_.end()) {
                        // Looked up afresh, as the extension is known here only by its id.
                        found->second.backgroundRan = true;
                        self->settleStartingListeners(recordID);
                        // With nothing noted from earlier runs there is nothing to forget, so no
                        // task is set.
                        if (!found->second.listenedBefore.empty())
                            self->queue_.postAfter(listenedEventsSettle,
                                                   self->lifetime_.guard([recordID](WebKitExtensionRuntime& self) {
                                                       self.forgetEventsNoLongerListened(recordID);
                                                   }));
                    }
                }),
                starting, [](gpointer data, GClosure*) { delete static_cast<Starting*>(data); },
                GConnectFlags(0));
        }
        // Only the stores are made here. The first compile waits until the entry is in loaded_,
        // where compileRequestRules looks for it.
        if (takesRequestRules(record)) {
            // Kept beside the extension's copies, so they go to the Trash with it.
            loaded.requestRules = std::make_unique<DeclarativeNetRequestRules>(
                manifest.manifest, folder.parent_path(),
                [folder](const std::string& path) { return ExtensionScheme::readFile(folder, path); },
                fileProblem());
            loaded.ruleStore =
                std::make_unique<WebKitContentRuleStore>(folder.parent_path() / "RequestRules");
            // Raised before the entry joins loaded_, so whenRequestFiltersReady holds pages back
            // until the first compile has ended.
            loaded.startingRules = true;
        }
        // Without a background, the extension's pages hear its alarms whenever they are open.
        if (loaded.alarms && !loaded.background) loaded.alarms->start();
        // From here on lookups by id find the extension. The background's load can't have finished
        // yet, as its signals come through the main loop and this function hasn't returned to it.
        loaded_[record.id] = std::move(loaded);
        // Taken out and added again, so an extension that is loaded anew moves to the end of the
        // order the menus follow.
        std::erase(loadOrder_, record.id);
        loadOrder_.push_back(record.id);
        // These steps look the extension up by id and so must come after it was stored.
        installUserScripts(record.id);
        if (loaded_[record.id].requestRules) compileRequestRules(record.id);
        followCookies();
    } catch (...) {
        failure = std::current_exception();
    }
    queue_.post([failure, done = std::move(done)] { done(failure); });
}

// An unknown id is no failure: the extension is already gone.
std::exception_ptr WebKitExtensionRuntime::unload(const Uuid& recordID) {
    auto found = loaded_.find(recordID);
    if (found == loaded_.end()) return nullptr;
    stop(recordID, found->second);
    // Read before the entry is erased, as it decides whether the web processes need a new list.
    bool listened = !found->second.requestListeners.empty();
    loaded_.erase(found);
    std::erase(loadOrder_, recordID);
    if (listened) announceRequestListeners();
    // The matchers and permissions that went with the entry may have been the last of their kind,
    // so each watch is checked again.
    followRuleMatches();
    followCookies();
    // This extension may have been the one that others were waiting for.
    settleRequestFilters();
    return nullptr;
}

// Turns the following of matches on while some extension has a matcher with rules, and off with
// the last. It has two halves: an injected script that tells of stopped loads, and the runtime's
// own filter for requests that leave.
void WebKitExtensionRuntime::followRuleMatches() {
    bool following = std::any_of(loaded_.begin(), loaded_.end(), [](const auto& entry) {
        return entry.second.matcher && !entry.second.matcher->empty();
    });
    if (following == followingRuleMatches_) return;
    // Set before announceRequestListeners is called, which reads it to decide on that filter.
    followingRuleMatches_ = following;
    if (following) {
        // Read from the resources once and kept for the life of the process.
        static const std::string source = resourceBytes("extensions/stopped-loads.js").value_or("");
        ExtensionContentScripts::Scripts scripts;
        // No allow or block list is given, so it runs in all frames of all pages, at the
        // document's start, before elements can begin loads it should see.
        scripts.scripts.emplace_back(
            webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, stoppedLoadsWorld,
                                             nullptr, nullptr),
            webkit_user_script_unref);
        ExtensionContentScripts::set(session(), stoppedLoadsOwner, std::move(scripts));
    } else {
        ExtensionContentScripts::remove(session(), stoppedLoadsOwner);
    }
    announceRequestListeners();
}

// Runs one request through the extensions' matchers and records what fits. It is called from two
// sides: answerRequest for requests that went out, with `stopped` false, and the stopped-load
// script's messages, with `stopped` true.
void WebKitExtensionRuntime::recordRuleMatches(WebKitWebView* view, DeclarativeNetRequestRequest request,
                                               bool stopped, const std::string& requestID) {
    const char* shown = webkit_web_view_get_uri(view);
    std::string top = shown ? shown : "";
    // Requests of the extensions' own pages are no website's.
    if (top.starts_with(webprocess::extensionSchemePrefix)) return;
    // A main frame's request is its own top page, so it is compared with itself and never counts
    // as third party. For others the page shown is the top, and stands in for the frame when that
    // isn't known.
    if (request.type == "main_frame") {
        request.topURL = request.frameURL = request.url;
    } else {
        request.topURL = top;
        if (request.frameURL.empty()) request.frameURL = top;
    }
    const auto& rules = publicSuffixRules();
    // Compared by registrable domain and not by host, so two subdomains of one site are the same
    // party.
    request.thirdParty =
        registrableDomain(hostOf(request.url), rules) != registrableDomain(hostOf(request.topURL), rules);
    std::int64_t tab = tabOf(view).value_or(-1);
    // From seconds to milliseconds.
    double now = clock_.now().unixSeconds() * 1000.0;
    for (auto& [id, loaded] : loaded_) {
        if (!loaded.matcher) continue;
        // Each rule that fits is looked at, but only matches that agree with what happened are
        // kept: a request that went out skips its "block" matches, and a stopped one keeps only
        // those.
        for (const auto& match : loaded.matcher->match(request))
            // A blocked request never leaves, and what leaves was not blocked.
            if ((match.action == "block") == stopped) {
                loaded.matches.record(match, tab, now);
                // The debug event goes to extensions without a store id that hold the feedback
                // permission. The match itself is recorded either way.
                if (!loaded.record.storeID && holdsPermission(loaded.record, "declarativeNetRequestFeedback"))
                    dispatchToPages(loaded.key, "declarativeNetRequest.onRuleMatchedDebug",
                                    JsonValue::array({ruleMatchedDebugInfo(request, match, tab, requestID)}));
            }
    }
}

// Listens for what the injected script posts about loads that failed in a page. It is connected
// for each view at once, while the script is installed only as long as matches are followed, so
// the handler checks that first.
void WebKitExtensionRuntime::watchStoppedLoads(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    if (!manager) return;
    // Fails harmlessly where an earlier runtime registered it on this view.
    webkit_user_content_manager_register_script_message_handler(manager, stoppedLoadsHandler, stoppedLoadsWorld);
    struct Watch {
        std::weak_ptr<WebKitExtensionRuntime*> runtime;
        GWeakRef view;
    };
    auto* watch = new Watch{lifetime_.weak(), {}};
    g_weak_ref_init(&watch->view, view);
    // The connection owns the watch. The view is held weakly, since the signal comes from the
    // content manager and doesn't say which view it was.
    g_signal_connect_data(
        manager, (std::string("script-message-received::") + stoppedLoadsHandler).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            auto* runtime = Lifetime<WebKitExtensionRuntime>::get(watch->runtime);
            if (!runtime || !runtime->followingRuleMatches_ || !jsc_value_is_string(value)) return;
            auto view = GObjectRef<WebKitWebView>::adopt(
                static_cast<WebKitWebView*>(g_weak_ref_get(&watch->view)));
            if (!view) return;
            GCharHandle text(jsc_value_to_string(value));
            JsonValue told;
            try {
                // The text comes from a web process, so whatever isn't JSON is dropped, and so is
                // a message without an address or an element.
                told = parseJson(text ? text.get() : "");
            } catch (const std::exception&) {
                return;
            }
            const std::string* url = stringMember(told, "url");
            const std::string* element = stringMember(told, "element");
            const std::string* frame = stringMember(told, "frame");
            if (!url || !element || !webrequest::observedScheme(*url)) return;
            DeclarativeNetRequestRequest request;
            request.url = *url;
            request.type = elementResourceType(*element);
            // Without it, recordRuleMatches takes the page's address for the frame's.
            if (frame) request.frameURL = *frame;
            // A request that never left has an id of the browser's own range.
            runtime->recordRuleMatches(view.get(), std::move(request), true,
                                       std::to_string((std::uint64_t{1} << 62) + ++runtime->lastBrowserRequestID_));
        }),
        watch,
        [](gpointer data, GClosure*) {
            auto* watch = static_cast<Watch*>(data);
            g_weak_ref_clear(&watch->view);
            delete watch;
        },
        GConnectFlags(0));
}

// `next` may run within this very call, when no extension is still starting.
void WebKitExtensionRuntime::whenRequestFiltersReady(std::function<void()> next) {
    waitingForFilters_.push_back(std::move(next));
    settleRequestFilters();
}

void WebKitExtensionRuntime::settleRequestFilters() {
    // A single extension that hasn't settled holds back all callers, since a page let through too
    // early would load unfiltered by it.
    for (const auto& [id, loaded] : loaded_)
        if (loaded.startingListeners || loaded.startingRules) return;
    // The list is emptied before the callbacks run, so one that asks to wait again joins a new
    // list.
    for (auto& next : std::exchange(waitingForFilters_, {})) next();
}

// Opens a document without a visible view for an extension, one per record: a new one takes the
// place of the old. The reply comes when its load has ended, with the value null on success.
void WebKitExtensionRuntime::createHiddenDocument(const Uuid& recordID, const std::string& url,
                                                  std::function<void(bool, const std::string&)> reply) {
    auto& loaded = loaded_.at(recordID);
    auto document = std::make_unique<WebKitOffscreenDocument>(
        session(), loaded.key, url, ExtensionScheme::policy(session(), loaded.key), queue_);
    // Used by `ending` only to see whether the stored document is still this one.
    WebKitOffscreenDocument* made = document.get();
    hiddenDocuments_[recordID] = std::move(document);
    // A crashed or failed document goes; one made meanwhile stays.
    auto ending = [this, recordID, made] {
        auto found = hiddenDocuments_.find(recordID);
        if (found != hiddenDocuments_.end() && found->second.get() == made) closeHiddenDocument(recordID);
    };
    // Set before the load begins, so a crash during it is noticed too.
    made->didTerminate = ending;
    made->load(lifetime_.guard([ending, reply](WebKitExtensionRuntime&, std::optional<std::string> error) {
        // A document that failed to load is closed before the caller hears of it, so that a new
        // one can be made at once.
        if (error) ending();
        if (error) return reply(false, *error);
        reply(true, writeJson(JsonValue::object({{"value", JsonValue()}})));
    }));
}

void WebKitExtensionRuntime::closeHiddenDocument(const Uuid& recordID) {
    auto found = hiddenDocuments_.find(recordID);
    if (found == hiddenDocuments_.end()) return;
    // Taken out of the map before it is closed. If closing leads back here, the lookup finds
    // nothing and returns.
    auto document = std::move(found->second);
    hiddenDocuments_.erase(found);
    document->close();
    // Released after the signal that may have got here has returned.
    queue_.post([held = std::shared_ptr<WebKitOffscreenDocument>(std::move(document))] {});
}

WebKitWebView* WebKitExtensionRuntime::hiddenDocumentView(const Uuid& recordID) const {
    auto found = hiddenDocuments_.find(recordID);
    return found == hiddenDocuments_.end() ? nullptr : found->second->view();
}

// Undoes what load set up outside the entry itself. It doesn't remove the entry from loaded_;
// unload and load do that afterwards.
void WebKitExtensionRuntime::stop(const Uuid& recordID, Loaded& loaded) {
    closeHiddenDocument(recordID);
    // Another record of this profile may serve the same key; it keeps serving.
    bool shared = false;
    // Files, scripts, filter and styles are registered by key and not by record, so removing them
    // would take them from another record with the same key.
    for (const auto& [id, other] : loaded_)
        if (&other != &loaded && other.key == loaded.key) shared = true;
    if (!shared) {
        ExtensionScheme::stopServing(session(), loaded.key);
        ExtensionContentScripts::remove(session(), loaded.key);
        ExtensionContentScripts::remove(session(), registeredScriptsOwner(loaded.key));
        ExtensionContentScripts::setFilter(session(), loaded.key, nullptr);
        InsertedStyles::removeAll(insertedStylesOwner(loaded.key, session()));
    }
    if (loaded.userScripts) {
        // The host is stopped before its scripts are removed.
        loaded.userScripts->stop();
        ExtensionContentScripts::remove(session(), userScriptsOwner(loaded.key));
    }
    if (loaded.background) {
        ExtensionScheme::removeOwnView(loaded.background.get());
        // Cleared only if it is this extension's view, as another record with the key may have set
        // its own.
        if (ExtensionScheme::backgroundViewOf(session(), loaded.key) == loaded.background.get())
            ExtensionScheme::setBackgroundView(session(), loaded.key, nullptr);
        // Lets go of the runtime's reference, which ends the background unless something else
        // still holds the view. Its pending tasks and signal handlers go with it.
        loaded.background = {};
    }
}

// Goes by loadOrder_ and not by loaded_, so extensions appear in the order they were loaded and
// not in that of their ids.
std::vector<std::pair<Uuid, std::vector<ShownMenuItem>>> WebKitExtensionRuntime::menuItems(
    const MenuContext& context) const {
    std::vector<std::pair<Uuid, std::vector<ShownMenuItem>>> shown;
    for (const auto& id : loadOrder_) {
        auto found = loaded_.find(id);
        if (found == loaded_.end() || !found->second.menus) continue;
        auto items = shownMenuItems(found->second.menus->items(), context);
        // An extension with nothing to show in this context is left out, so the caller gets no
        // empty groups.
        if (!items.empty()) shown.emplace_back(id, std::move(items));
    }
    return shown;
}

// The menu may have been open for a while, so extension, item and its enabled state are checked
// again before the click is passed on.
void WebKitExtensionRuntime::clickMenuItem(const Uuid& recordID, const JsonValue& itemID,
                                           const MenuContext& context, const JsonValue& tab) {
    auto found = loaded_.find(recordID);
    if (found == loaded_.end() || !found->second.menus) return;
    const ExtensionMenuItem* item = found->second.menus->find(itemID);
    if (!item || !item->enabled) return;
    // Made before clicked() is told, from the item as it was when the user chose it; `item` isn't
    // used after that call.
    auto info = menuClickInfo(*item, context);
    found->second.menus->clicked(itemID);
    // The user's choice: the extension's pages hear it as the user's gesture.
    const std::string clicked = writeJson(JsonValue::array({info, tab}));
    for (WebKitWebView* view : ExtensionScheme::ownViewsOf(session(), found->second.key))
        dispatchToView(view, "contextMenus.onClicked", clicked);
}

// Null both for an extension that isn't loaded and for one without a background. The pointer is
// only lent: it lasts as long as the extension stays loaded.
WebKitWebView* WebKitExtensionRuntime::backgroundView(const Uuid& recordID) const {
    auto found = loaded_.find(recordID);
    return found == loaded_.end() ? nullptr : found->second.background.get();
}

}  // namespace mirl
