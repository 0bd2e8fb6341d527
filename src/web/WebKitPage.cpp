#include "web/WebKitPage.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "core/base/AtomicFile.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/base/TitleLimit.h"
#include "core/base/Url.h"
#include "core/web/LoadFailureRecovery.h"
#include "core/downloads/DownloadResumeData.h"
#include "core/downloads/RangedDownloadTransfer.h"
#include "web/WebKitDownloadTransfer.h"
#include "platform/AsyncCall.h"
#include "web/WebContextSetup.h"
#include "web/WebKitAdapter.h"
#include "web/WebKitPrint.h"
#include "web/extensions/ExtensionContentScripts.h"
#include "web/extensions/ExtensionScheme.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl {

namespace {

using UriHandle = GLibHandle<GUri, g_uri_unref>;

void freeCookieList(GList* list) { g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free)); }

// WebKit's own form of an address (scheme and host lower-cased, the default port dropped,
// an empty path written "/"), so that an address the browser asked for matches the one the
// engine reports.
std::string normalisedAddress(const std::string& address) {
    UriHandle uri(g_uri_parse(
        address.c_str(),
        GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_HAS_PASSWORD), nullptr));
    if (!uri) return address;
    const char* host = g_uri_get_host(uri.get());
    GCharHandle lowerHost(host ? g_ascii_strdown(host, -1) : nullptr);
    GCharHandle lowerScheme(g_ascii_strdown(g_uri_get_scheme(uri.get()), -1));
    UriHandle rebuilt(g_uri_build_with_user(g_uri_get_flags(uri.get()), lowerScheme.get(),
                                            g_uri_get_user(uri.get()), g_uri_get_password(uri.get()),
                                            g_uri_get_auth_params(uri.get()), lowerHost.get(),
                                            g_uri_get_port(uri.get()), g_uri_get_path(uri.get()),
                                            g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
    GCharHandle text(g_uri_to_string(rebuilt.get()));
    return text.get();
}

class WebKitHistoryItem final : public HistoryItem {
public:
    explicit WebKitHistoryItem(WebKitBackForwardListItem* item)
        : item_(GObjectRef<WebKitBackForwardListItem>::retain(item)) {}

    std::string address() const override {
        const char* uri = webkit_back_forward_list_item_get_uri(item());
        return std::string(boundedAddress(uri ? uri : ""));
    }
    std::string title() const override {
        const char* title = webkit_back_forward_list_item_get_title(item());
        return std::string(boundedTitle(title ? title : ""));
    }
    WebKitBackForwardListItem* item() const { return item_.get(); }

private:
    GObjectRef<WebKitBackForwardListItem> item_;
};

// WebKit hands out the same item object for an entry while it lives; the wrapper is kept
// beside it so that the browser sees one object per entry too.
HistoryItemRef wrap(WebKitBackForwardListItem* item) {
    if (!item) return nullptr;
    static GQuark quark = g_quark_from_static_string("mirl-history-item");
    using Weak = std::weak_ptr<WebKitHistoryItem>;
    if (auto* weak = static_cast<Weak*>(g_object_get_qdata(G_OBJECT(item), quark)))
        if (auto strong = weak->lock()) return strong;
    auto made = std::make_shared<WebKitHistoryItem>(item);
    g_object_set_qdata_full(G_OBJECT(item), quark, new Weak(made),
                            [](gpointer data) { delete static_cast<Weak*>(data); });
    return made;
}

class WebKitSessionState final : public SessionState {
public:
    explicit WebKitSessionState(WebKitWebViewSessionState* state) : state_(state) {}  // takes the reference
    WebKitWebViewSessionState* state() const { return state_.get(); }

private:
    GLibHandle<WebKitWebViewSessionState, webkit_web_view_session_state_unref> state_;
};

NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationType::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationType::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationType::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationType::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationType::formResubmitted;
        default:
            return NavigationType::other;
    }
}

// Control is the browser's command modifier here, Alt its option key and Super its control key.
ModifierKeys modifierKeys(guint state) {
    return ModifierKeys{.command = (state & GDK_CONTROL_MASK) != 0,
                        .option = (state & GDK_ALT_MASK) != 0,
                        .shift = (state & GDK_SHIFT_MASK) != 0,
                        .control = (state & GDK_SUPER_MASK) != 0};
}

NavigationError navigationError(const GError* error) {
    NavigationError out;
    if (!error) {
        out.message = "the page couldn’t be loaded";
        return out;
    }
    out.message = error->message ? error->message : "";
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        out.kind = NavigationError::Kind::cancelled;
    else if (error->domain == WEBKIT_POLICY_ERROR &&
             error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        out.kind = NavigationError::Kind::interruptedByPolicyChange;
    else if (error->domain == WEBKIT_MEDIA_ERROR && error->code == WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD)
        out.kind = NavigationError::Kind::pluginHandledLoad;
    return out;
}

std::optional<RgbaColor> color(const GdkRGBA& rgba) {
    return RgbaColor{rgba.red, rgba.green, rgba.blue, rgba.alpha};
}

NavigationAction navigationAction(WebKitNavigationAction* engineAction) {
    NavigationAction action;
    WebKitURIRequest* request = webkit_navigation_action_get_request(engineAction);
    if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr) action.address = uri;
    if (const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr)
        action.method = method;
    action.type = navigationType(webkit_navigation_action_get_navigation_type(engineAction));
    action.modifiers = modifierKeys(webkit_navigation_action_get_modifiers(engineAction));
    action.userInitiated = WebKitAdapter::isUserInitiated(engineAction);
    return action;
}

void answer(WebKitPolicyDecision* decision, NavigationPolicy policy) {
    switch (policy) {
        case NavigationPolicy::allow:
            webkit_policy_decision_use(decision);
            break;
        case NavigationPolicy::download:
            webkit_policy_decision_download(decision);
            break;
        case NavigationPolicy::cancel:
            webkit_policy_decision_ignore(decision);
            break;
    }
}

NavigationResponse navigationResponse(WebKitResponsePolicyDecision* decision) {
    NavigationResponse out;
    out.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    out.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    if (!response) return out;
    if (const char* type = webkit_uri_response_get_mime_type(response); type && *type) out.mimeType = type;
    const char* uri = webkit_uri_response_get_uri(response);
    GCharHandle scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
    bool http = scheme && (g_ascii_strcasecmp(scheme.get(), "http") == 0 || g_ascii_strcasecmp(scheme.get(), "https") == 0);
    if (!http) return out;
    out.statusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer data) {
                auto& map = *static_cast<std::map<std::string, std::string>*>(data);
                // A repeated header reads as one, its values joined as HTTP joins them.
                auto [entry, added] = map.emplace(asciiLowercased(name), value);
                if (!added) entry->second += std::string(", ") + value;
            },
            &out.headers);
    return out;
}

const char* worldName(ScriptWorld world) {
    switch (world) {
        case ScriptWorld::client: return webprocess::scriptWorldName;
        case ScriptWorld::credentials: return webprocess::credentialsWorldName;
        case ScriptWorld::page: break;
    }
    return nullptr;
}

// The engine takes numbers, strings and dictionaries only: a boolean travels as 1 or 0 and the
// call turns it back (see callAsyncScript).
GVariant* variantOf(const JsonValue& value) {
    if (value.isBool()) return g_variant_new_double(value.asBool() ? 1 : 0);
    if (value.isNumber()) return g_variant_new_double(value.asDouble());
    if (value.isString()) return g_variant_new_string(value.asString().c_str());
    std::string text = "null";
    try {
        text = writeJson(value);
    } catch (const JsonError&) {
        // A value that can't be JSON (a number that isn't finite) reaches the script as null.
    }
    return g_variant_new_string(text.c_str());
}

// JSON text from the page's side; none when it isn't JSON.
std::optional<JsonValue> parsedJson(const char* text) {
    try {
        return parseJson(text ? text : "null");
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// A script's value as JSON text from the page's side. What a page returns is outside data: too
// deep a value is refused like a broken file, never copied level by level.
ScriptResult scriptResultOfJson(const char* json) {
    ScriptResult out;
    try {
        out.value = parseJson(json ? json : "null");
    } catch (const JsonError& e) {
        out.error = e.what();
    }
    return out;
}

// The end of a script evaluation or (`async`) an async function call.
ScriptResult finishScript(GObject* source, GAsyncResult* result, bool async) {
    GError* error = nullptr;
    auto value = GObjectRef<JSCValue>::adopt(
        async ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)
              : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
    GErrorHandle failure(error);
    ScriptResult out;
    if (failure) {
        out.error = failure->message ? failure->message : "the script failed";
    } else if (value) {
        out.value = JsonValue();
        if (!jsc_value_is_undefined(value.get())) {
            GCharHandle json(jsc_value_to_json(value.get(), 0));
            if (json) out = scriptResultOfJson(json.get());
        }
    }
    return out;
}

// The extension's answer to a script run in a frame; none when the message failed. `strict`: a
// value that can't be read is an error, as the engine's own way gives it, not null.
FrameScriptResult frameScriptResultOf(WebKitUserMessage* reply, bool strict = false) {
    FrameScriptResult out;
    GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    if (!parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::evaluateInFrameReplyType))) {
        out.result.error = "the frame couldn’t be reached";
    } else {
        gboolean found = FALSE, ran = FALSE, mainFrame = FALSE;
        const char* text = nullptr;
        const char* origin = nullptr;
        guint64 frameID = 0;
        g_variant_get(parameters, "(bb&stb&s)", &found, &ran, &text, &frameID, &mainFrame, &origin);
        if (!found) {
            out.result.error = "the frame is gone";
        } else {
            out.frame = FrameInfo{frameID, mainFrame != FALSE, origin};
            if (ran && strict)
                out.result = scriptResultOfJson(text);
            else if (ran)
                out.result.value = parsedJson(text).value_or(JsonValue());
            else
                out.result.error = text;
        }
    }
    return out;
}

FrameScriptResult finishFrameScript(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    auto reply = GObjectRef<WebKitUserMessage>::adopt(
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error));
    GErrorHandle failure(error);
    return frameScriptResultOf(reply.get());
}

}  // namespace

// ---- the page ----

WebKitPage::WebKitPage() : WebKitPage(WebPageConfiguration{}) {}

WebKitPage::WebKitPage(const WebPageConfiguration& configuration)
    : cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {
    prepareDefaultWebContext();
    WebKitNetworkSession* session = nullptr;
    if (auto* store = dynamic_cast<WebKitDataStore*>(configuration.dataStore.get()))
        session = store->session();
    GObjectRef<WebKitNetworkSession> ownSession;
    if (configuration.ephemeralData) {
        ownSession = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        session = ownSession.get();
    }
    // Only a page without a store of its own asks for the engine's default session: made, it
    // writes salts into a folder named after the program, beside the edition's own.
    if (!session) session = webkit_network_session_get_default();

    auto settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    if (!configuration.allowsContentJavaScript) webkit_settings_set_enable_javascript_markup(settings.get(), FALSE);
    // The browser has its own back and forward swipe.
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    // WebGPU keeps the engine's own default: on only where the engine ships it on.
    // Video may start by itself; sound waits for the user.
    auto policies = GObjectRef<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr));
    // A page opened by another shares its web process and session, so the two know each other.
    auto related = std::dynamic_pointer_cast<WebKitPage>(configuration.relatedPage.lock());
    WebKitWebView* relatedView = related ? related->view() : nullptr;
    // An extension's own page beside its background page, in the same profile's session.
    if (!relatedView && !configuration.extensionKey.empty() && !configuration.ephemeralData)
        if (auto* background = ExtensionScheme::backgroundViewOf(session, configuration.extensionKey))
            if (webkit_web_view_get_network_session(background) == session) relatedView = background;
    view_ = GObjectRef<MirlWebView>::sink(
        MirlWebViews::create(session, settings.get(), policies.get(), relatedView));
    session_ = GObjectRef<WebKitNetworkSession>::retain(webkit_web_view_get_network_session(view()));
    ExtensionContentScripts::install(view());
    connect();
    find_ = std::make_unique<WebKitFind>(
        view(), [this](const FindAnswer& answer, bool caseSensitive) { answerFind(answer, caseSensitive); });
    requests_ = std::make_unique<WebKitPageRequests>(
        view(), *this,
        [this]() -> PageRequestDelegate* { return delegate_ ? delegate_->pageRequests() : nullptr; },
        [this](std::string_view kind) { return callingFrame(kind); },
        lifetime_.guard([](WebKitPage& self, std::optional<bool> leave) { self.leaveQuestion(leave); }));
}

WebKitPage::~WebKitPage() {
    requests_.reset();
    find_.reset();
    lifetime_.end();
    g_cancellable_cancel(cancellable_.get());
    MirlWebViews::setOwner(mirlView(), nullptr);
    g_signal_handlers_disconnect_by_data(view(), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view()), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_settings(view()), this);
    sessionDownloads_.reset();
    webkit_web_view_stop_loading(view());
}

void WebKitPage::connect() {
    g_signal_connect(view(), "decide-policy", G_CALLBACK(&WebKitPage::onDecidePolicy), this);
    g_signal_connect(view(), "load-changed", G_CALLBACK(&WebKitPage::onLoadChanged), this);
    g_signal_connect(view(), "load-failed", G_CALLBACK(&WebKitPage::onLoadFailed), this);
    g_signal_connect(view(), "load-failed-with-tls-errors", G_CALLBACK(&WebKitPage::onLoadFailedWithTlsErrors), this);
    g_signal_connect(view(), "web-process-terminated", G_CALLBACK(&WebKitPage::onWebProcessTerminated), this);
    g_signal_connect(view(), "insecure-content-detected", G_CALLBACK(&WebKitPage::onInsecureContent), this);
    g_signal_connect(view(), "enter-fullscreen", G_CALLBACK(&WebKitPage::onFullscreen), this);
    g_signal_connect(view(), "leave-fullscreen", G_CALLBACK(&WebKitPage::onLeaveFullscreen), this);
    g_signal_connect(view(), "close", G_CALLBACK(&WebKitPage::onClose), this);
    g_signal_connect(view(), "create", G_CALLBACK(&WebKitPage::onCreate), this);
    g_signal_connect(view(), "user-message-received", G_CALLBACK(&WebKitPage::onUserMessage), this);
    for (const char* property : {"notify::title", "notify::uri", "notify::estimated-load-progress",
                                 "notify::is-loading", "notify::theme-color", "notify::zoom-level"})
        g_signal_connect(view(), property, G_CALLBACK(&WebKitPage::onNotify), this);
    g_signal_connect(webkit_web_view_get_settings(view()), "notify",
                     G_CALLBACK(&WebKitPage::onSettingsChanged), this);
    for (const char* property : {"notify::camera-capture-state", "notify::microphone-capture-state"})
        g_signal_connect(view(), property, G_CALLBACK(&WebKitPage::onCaptureStateChanged), this);
    if (session_)
        sessionDownloads_ = SessionDownloads::listen(session_.get(), view(),
                                                     [this](WebKitDownload* download) { downloadStarted(download); });
    g_signal_connect(webkit_web_view_get_back_forward_list(view()), "changed",
                     G_CALLBACK(&WebKitPage::onBackForwardChanged), this);
}

void WebKitPage::setDelegate(WebPageDelegate* delegate) {
    delegate_ = delegate;
    MirlWebViews::setOwner(mirlView(), delegate);
}

NavigationHandle WebKitPage::expectLoad(const std::string& address) {
    NavigationHandle handle = ++nextHandle_;
    expected_.push_back({normalisedAddress(address), handle});
    // Loads that never started (a policy said no) are not waited for forever.
    while (expected_.size() > 8) expected_.pop_front();
    return handle;
}

NavigationHandle WebKitPage::takeExpectedStart(const std::string& address) {
    std::string wanted = normalisedAddress(address);
    for (auto it = expected_.begin(); it != expected_.end(); ++it) {
        if (it->address == wanted) {
            NavigationHandle handle = it->handle;
            // Loads asked for before this one were replaced by it.
            expected_.erase(expected_.begin(), it + 1);
            return handle;
        }
    }
    return 0;
}

NavigationHandle WebKitPage::load(const std::string& address) {
    askingAgain_.reset();
    stayedOn_.reset();
    NavigationHandle handle = expectLoad(address);
    // The browser loads it, not a page: an extension's address shows all of its files.
    ExtensionScheme::openedByBrowser(view(), address);
    webkit_web_view_load_uri(view(), address.c_str());
    return handle;
}

NavigationHandle WebKitPage::loadHTML(const std::string& html, const std::string& baseAddress) {
    askingAgain_.reset();
    stayedOn_.reset();
    NavigationHandle handle = expectLoad(baseAddress);
    webkit_web_view_load_html(view(), html.c_str(), baseAddress.c_str());
    return handle;
}

namespace {

// A feature of the view's own settings, by the browser's key; none when the engine lacks it.
WebKitFeature* pageFeature(const char* key) {
    const auto& table = WebKitAdapter::featureTable();
    auto found = table.find(key);
    return found == table.end() ? nullptr : found->second.feature;
}

constexpr const char* throttlingKey = "HiddenPageDOMTimerThrottlingAutoIncreasesEnabled";
constexpr const char* near60Key = "PreferPageRenderingUpdatesNear60FPSEnabled";

}  // namespace

void WebKitPage::setInactiveSchedulingPolicy(InactiveSchedulingPolicy policy) {
    inactivePolicy_ = policy;
    // The engine already throttles a hidden view and leaves a shown one alone; suspending asks
    // for more.
    WebKitSettings* settings = webkit_web_view_get_settings(view());
    if (WebKitFeature* feature = pageFeature(throttlingKey)) {
        gboolean wanted = policy == InactiveSchedulingPolicy::suspend;
        if (webkit_settings_get_feature_enabled(settings, feature) != wanted)
            webkit_settings_set_feature_enabled(settings, feature, wanted);
    }
}

bool WebKitPage::prefersNear60FPSByDefault() const {
    const auto& table = WebKitAdapter::featureTable();
    auto found = table.find(near60Key);
    return found != table.end() && found->second.enabledByDefault;
}

bool WebKitPage::prefersNear60FPS() const {
    WebKitFeature* feature = pageFeature(near60Key);
    return feature && webkit_settings_get_feature_enabled(webkit_web_view_get_settings(view()), feature);
}

void WebKitPage::setPrefersNear60FPS(bool prefers) {
    if (WebKitFeature* feature = pageFeature(near60Key))
        webkit_settings_set_feature_enabled(webkit_web_view_get_settings(view()), feature, prefers);
}

NavigationHandle WebKitPage::reload() {
    askingAgain_.reset();
    NavigationHandle handle = expectLoad(address());
    stayedOn_.reset();
    webkit_web_view_reload(view());
    return handle;
}

NavigationHandle WebKitPage::reloadFromOrigin() {
    askingAgain_.reset();
    NavigationHandle handle = expectLoad(address());
    stayedOn_.reset();
    webkit_web_view_reload_bypass_cache(view());
    return handle;
}

void WebKitPage::stop() {
    askingAgain_.reset();
    webkit_web_view_stop_loading(view());
}

void WebKitPage::keepShownPage() {
    const char* reported = webkit_web_view_get_uri(view());
    std::string dropped = reported ? reported : "";
    stop();
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view()));
    if (!current) return;
    std::string shown = webkit_back_forward_list_item_get_uri(current);
    const bool stale = webkit_web_view_is_loading(view()) || dropped != shown;
    if (!stale) return;
    // The dropped load never starts: a later load of the same address is not taken for it.
    std::erase_if(expected_, [wanted = normalisedAddress(dropped)](const ExpectedLoad& load) {
        return load.address == wanted;
    });
    stayedOn_ = StayedOn{dropped, shown};
    if (dropped != shown) addressChanged_.emit();
    loadingChanged_.emit();
}

std::optional<NavigationHandle> WebKitPage::goBack() {
    if (!delegate_) {
        auto list = backForwardList();
        if (list.back.empty()) return std::nullopt;
        return goToHistoryItem(list.back.front());
    }
    auto items = delegate_->historyItems(true);
    if (items.empty()) return std::nullopt;
    return delegate_->goToHistoryItem(items.front());
}

std::optional<NavigationHandle> WebKitPage::goForward() {
    if (!delegate_) {
        auto list = backForwardList();
        if (list.forward.empty()) return std::nullopt;
        return goToHistoryItem(list.forward.front());
    }
    auto items = delegate_->historyItems(false);
    if (items.empty()) return std::nullopt;
    return delegate_->goToHistoryItem(items.front());
}

bool WebKitPage::canGoBack() const { return MirlWebViews::canGoBack(mirlView()); }

bool WebKitPage::canGoForward() const { return MirlWebViews::canGoForward(mirlView()); }

BackForwardList WebKitPage::backForwardList() const {
    BackForwardList out;
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view());
    out.current = wrap(webkit_back_forward_list_get_current_item(list));
    // Indexed walks keep the order plain: -1 is the nearest back entry, 1 the nearest forward one.
    for (int i = -1;; --i) {
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, i);
        if (!item) break;
        out.back.push_back(wrap(item));
    }
    for (int i = 1;; ++i) {
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, i);
        if (!item) break;
        out.forward.push_back(wrap(item));
    }
    return out;
}

std::optional<NavigationHandle> WebKitPage::goToHistoryItem(const HistoryItemRef& item) {
    auto* wanted = dynamic_cast<WebKitHistoryItem*>(item.get());
    if (!wanted) return std::nullopt;
    auto list = backForwardList();
    // The current entry counts: after a restored list it is not loaded yet.
    bool inList =
        list.current && static_cast<WebKitHistoryItem*>(list.current.get())->item() == wanted->item();
    for (const auto* side : {&list.back, &list.forward})
        for (const auto& entry : *side)
            if (static_cast<WebKitHistoryItem*>(entry.get())->item() == wanted->item()) inList = true;
    if (!inList) return std::nullopt;
    askingAgain_.reset();
    stayedOn_.reset();
    NavigationHandle handle = expectLoad(wanted->address());
    ExtensionScheme::openedByBrowser(view(), wanted->address());
    webkit_web_view_go_to_back_forward_list_item(view(), wanted->item());
    return handle;
}

std::shared_ptr<SessionState> WebKitPage::sessionState() const {
    if (!webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view())))
        return nullptr;
    WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view());
    if (!state) return nullptr;
    return std::make_shared<WebKitSessionState>(state);
}

void WebKitPage::setSessionState(const SessionState& state) {
    if (auto* webkitState = dynamic_cast<const WebKitSessionState*>(&state))
        webkit_web_view_restore_session_state(view(), webkitState->state());
}

std::optional<NavigationHandle> WebKitPage::restoreSessionState(const SessionState& state) {
    setSessionState(state);
    // WebKit restores the list only; the current entry is loaded here.
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view()));
    if (!current) return std::nullopt;
    askingAgain_.reset();
    stayedOn_.reset();
    NavigationHandle handle = expectLoad(webkit_back_forward_list_item_get_uri(current));
    // A restored extension page is the extension's as before the relaunch.
    ExtensionScheme::openedByBrowser(view(), webkit_back_forward_list_item_get_uri(current));
    webkit_web_view_go_to_back_forward_list_item(view(), current);
    return handle;
}

std::string WebKitPage::title() const {
    // Viewed, not copied: a page may set a title many megabytes long, again and again.
    const char* title = webkit_web_view_get_title(view());
    return std::string(boundedTitle(title ? title : ""));
}

std::string WebKitPage::address() const {
    if (stayedOn_) return std::string(boundedAddress(stayedOn_->shown));
    // Viewed, not copied: a page may have made its address many megabytes long.
    const char* uri = webkit_web_view_get_uri(view());
    return std::string(boundedAddress(uri ? uri : ""));
}

double WebKitPage::progress() const { return webkit_web_view_get_estimated_load_progress(view()); }

bool WebKitPage::isLoading() const { return !stayedOn_ && webkit_web_view_is_loading(view()); }

bool WebKitPage::hasOnlySecureContent() const {
    if (insecureContent_) return false;
    std::string shown = address();
    if (g_ascii_strncasecmp(shown.c_str(), "https:", 6) != 0) return false;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = GTlsCertificateFlags(0);
    if (!webkit_web_view_get_tls_info(view(), &certificate, &errors)) return false;
    return certificate && trustsCertificate(certificate, errors);
}

bool WebKitPage::trustsCertificate(GTlsCertificate*, GTlsCertificateFlags errors) const { return errors == 0; }

std::optional<RgbaColor> WebKitPage::themeColor() const {
    GdkRGBA rgba;
    if (!webkit_web_view_get_theme_color(view(), &rgba)) return std::nullopt;
    return color(rgba);
}

std::optional<RgbaColor> WebKitPage::underPageBackgroundColor() const {
    GdkRGBA rgba;
    webkit_web_view_get_background_color(view(), &rgba);
    return color(rgba);
}

void WebKitPage::evaluateScriptWithoutGesture(const std::string& script, ScriptWorld world,
                                              ScriptCallback done) {
    // The engine hands a script's value back as a JavaScript value, for which it starts a
    // JavaScript engine in this process at the first script (megabytes, kept for good): the
    // script goes through the web-process extension instead, whose answer is JSON. The engine's
    // own way runs a script as the user's gesture, which the extension can't give.
    const char* name = worldName(world);
    WebKitUserMessage* message = webkit_user_message_new(
        webprocess::evaluateInMainFrame,
        g_variant_new(webprocess::evaluateInMainFrameType, name ? name : "", script.c_str()));
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_send_message_to_page(view(), message, cancellable_.get(), ready, data);
        },
        [script, world, done = std::move(done)](WebKitPage& self, GObject* source,
                                                GAsyncResult* result) mutable {
            GError* error = nullptr;
            auto reply = GObjectRef<WebKitUserMessage>::adopt(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error));
            GErrorHandle failure(error);
            // Without the extension (or a page in the process yet) nobody handled it: the engine
            // answers as it would have.
            if (failure && failure->domain == WEBKIT_USER_MESSAGE_ERROR &&
                failure->code == WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE)
                return self.evaluateScript(script, world, std::move(done));
            if (done) done(frameScriptResultOf(reply.get(), true).result);
        });
}

void WebKitPage::evaluateScript(const std::string& script, ScriptWorld world, ScriptCallback done) {
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_evaluate_javascript(view(), script.c_str(), -1, worldName(world), nullptr,
                                                cancellable_.get(), ready, data);
        },
        [done = std::move(done)](WebKitPage&, GObject* source, GAsyncResult* result) {
            auto out = finishScript(source, result, false);
            if (done) done(out);
        });
}

void WebKitPage::answerFind(FindAnswer answer, bool caseSensitive) {
    if (!answer.found) return findAnswered_.emit(answer);
    // The engine names no current match: the page counts the matches before its selection.
    JsonValue arguments = JsonValue::object(
        {{"text", answer.text}, {"caseSensitive", caseSensitive}, {"limit", answer.count.value_or(0)}});
    callAsyncScript(pageScript("find-match-index.js"), arguments, ScriptWorld::client,
                    [this, answer](const ScriptResult& result) mutable {
                        if (result.value && result.value->isNumber() && result.value->asInteger() > 0)
                            answer.index = result.value->asInteger();
                        findAnswered_.emit(answer);
                    });
}

void WebKitPage::mainDocumentData(std::size_t limit, std::function<void(std::optional<std::string>)> done) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view());
    if (!resource) return done(std::nullopt);
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_web_resource_get_data(resource, cancellable_.get(), ready, data);
        },
        [limit, done = std::move(done)](WebKitPage&, GObject* source, GAsyncResult* result) {
            gsize length = 0;
            GError* error = nullptr;
            GCharHandle bytes(reinterpret_cast<gchar*>(
                webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error)));
            g_clear_error(&error);
            if (!bytes || length > limit) return done(std::nullopt);
            done(std::string(bytes.get(), length));
        });
}

namespace {

// The toolkit lists every file it prints to among the user's recent files, once the print has
// ended: the printed page is taken off that list when it shows there, or given up on after a
// minute.
void forgetRecentFile(const std::string& uri) {
    struct Watch {
        std::string uri;
        gulong changed = 0;
        guint timeout = 0;

        static bool forget(GtkRecentManager* manager, const std::string& uri) {
            // Asking for one item of a list never read asserts; the whole list is always there.
            GList* items = gtk_recent_manager_get_items(manager);
            bool listed = false;
            for (GList* item = items; item && !listed; item = item->next)
                listed = uri == gtk_recent_info_get_uri(static_cast<GtkRecentInfo*>(item->data));
            g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
            if (listed) gtk_recent_manager_remove_item(manager, uri.c_str(), nullptr);
            return listed;
        }
        void end(GtkRecentManager* manager) {
            g_signal_handler_disconnect(manager, changed);
            if (timeout) g_source_remove(timeout);
            delete this;
        }
    };
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    if (Watch::forget(manager, uri)) return;
    auto* watch = new Watch{uri};
    watch->changed = g_signal_connect(manager, "changed",
                                      G_CALLBACK(+[](GtkRecentManager* manager, gpointer data) {
                                          auto* watch = static_cast<Watch*>(data);
                                          if (Watch::forget(manager, watch->uri)) watch->end(manager);
                                      }),
                                      watch);
    watch->timeout = g_timeout_add_seconds(
        60,
        +[](gpointer data) -> gboolean {
            auto* watch = static_cast<Watch*>(data);
            watch->timeout = 0;
            watch->end(gtk_recent_manager_get_default());
            return G_SOURCE_REMOVE;
        },
        watch);
}

}  // namespace

void WebKitPage::printedDocumentData(std::size_t limit,
                                     std::function<void(std::optional<std::string>, std::string)> done) {
    // The engine prints only into a file: a private folder of its own, gone once it is read.
    GCharHandle made(g_dir_make_tmp("mirl-printed-XXXXXX", nullptr));
    if (!made) return done(std::nullopt, "a folder for the printed page couldn’t be made.");
    std::filesystem::path folder(made.get());
    auto file = folder / "page.pdf";
    printWebPage(*this, nullptr, file.string(),
                 [folder, file, limit, done = std::move(done)](std::optional<std::string> error) {
                     std::optional<std::string> bytes;
                     std::error_code failed;
                     if (!error) {
                         auto size = std::filesystem::file_size(file, failed);
                         if (failed)
                             error = "the printed page couldn’t be read.";
                         else if (size <= limit)
                             try {
                                 bytes = readFile(file);
                             } catch (const std::exception& e) {
                                 error = e.what();
                             }
                     }
                     std::filesystem::remove_all(folder, failed);
                     GCharHandle uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
                     if (uri) forgetRecentFile(uri.get());
                     done(std::move(bytes), error.value_or(""));
                 });
}

void WebKitPage::callAsyncScript(const std::string& body, const JsonValue& arguments, ScriptWorld world,
                                 ScriptCallback done) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    std::string function;
    if (arguments.isObject())
        for (const auto& [name, value] : arguments.asObject()) {
            g_variant_builder_add(&builder, "{sv}", name.c_str(), variantOf(value));
            if (value.isBool()) function += name + " = " + name + " === 1;\n";
        }
    function += body;
    // The engine only reads the arguments; it never takes their floating reference.
    GVariantHandle argumentsVariant(g_variant_ref_sink(g_variant_builder_end(&builder)));
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_call_async_javascript_function(view(), function.c_str(), -1, argumentsVariant.get(),
                                                           worldName(world), nullptr, cancellable_.get(),
                                                           ready, data);
        },
        [done = std::move(done)](WebKitPage&, GObject* source, GAsyncResult* result) {
            auto out = finishScript(source, result, true);
            if (done) done(out);
        });
}

void WebKitPage::evaluateScriptInFrame(std::uint64_t frameID, const std::string& script,
                                       FrameScriptCallback done) {
    WebKitUserMessage* message = webkit_user_message_new(
        webprocess::evaluateInFrame,
        g_variant_new(webprocess::evaluateInFrameType, static_cast<guint64>(frameID), script.c_str()));
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_send_message_to_page(view(), message, cancellable_.get(), ready, data);
        },
        [done = std::move(done)](WebKitPage&, GObject* source, GAsyncResult* result) {
            auto out = finishFrameScript(source, result);
            if (done) done(out);
        });
}

void WebKitPage::addUserScript(const UserScript& script) {
    auto frames =
        script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
    auto time = script.injectionTime == ScriptInjectionTime::documentStart
                    ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                    : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    GLibHandle<WebKitUserScript, webkit_user_script_unref> made(
        worldName(script.world)
            ? webkit_user_script_new_for_world(script.source.c_str(), frames, time, worldName(script.world), nullptr,
                                               nullptr)
            : webkit_user_script_new(script.source.c_str(), frames, time, nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view()), made.get());
}

void WebKitPage::removeAllUserScripts() {
    webkit_user_content_manager_remove_all_scripts(webkit_web_view_get_user_content_manager(view()));
}

void WebKitPage::addExtensionUserScripts() { ExtensionContentScripts::install(view()); }

void WebKitPage::addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) {
    messageHandlers_[name] = std::move(handler);
}

void WebKitPage::removeScriptMessageHandler(const std::string& name) { messageHandlers_.erase(name); }

// Only lists WebKit compiled can be in force here; any other kind has no rules for it.
void WebKitPage::addContentRuleList(const ContentRuleListRef& list) {
    if (auto* compiled = dynamic_cast<const WebKitContentRuleList*>(list.get()))
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view()), compiled->filter());
}

void WebKitPage::removeContentRuleList(const ContentRuleListRef& list) {
    if (auto* compiled = dynamic_cast<const WebKitContentRuleList*>(list.get()))
        webkit_user_content_manager_remove_filter(webkit_web_view_get_user_content_manager(view()),
                                                  compiled->filter());
}

// The setters leave a value the view already has alone: setting it again would count as a
// change of the settings a main-frame document needs.
void WebKitPage::setCustomUserAgent(const std::optional<std::string>& agent) {
    if (agent == customUserAgent_) return;
    customUserAgent_ = agent;
    // An empty agent makes WebKit use its own again.
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view()), agent ? agent->c_str() : nullptr);
}

double WebKitPage::pageZoom() const { return webkit_web_view_get_zoom_level(view()); }

void WebKitPage::setPageZoom(double zoom) {
    if (webkit_web_view_get_zoom_level(view()) != zoom) webkit_web_view_set_zoom_level(view(), zoom);
}

void WebKitPage::setJavaScriptCanOpenWindowsAutomatically(bool allowed) {
    WebKitSettings* settings = webkit_web_view_get_settings(view());
    if (webkit_settings_get_javascript_can_open_windows_automatically(settings) != allowed)
        webkit_settings_set_javascript_can_open_windows_automatically(settings, allowed);
}

void WebKitPage::setDeveloperExtrasEnabled(bool enabled) {
    WebKitAdapter::setDeveloperExtrasEnabled(enabled, view());
}

void WebKitPage::pauseAllMedia() {
    // A view that never loaded a page plays nothing: a tab's first load asks its web process nothing.
    if (!webkit_web_view_get_uri(view())) return;
    evaluateScriptWithoutGesture(pageScript("pause-media.js"), ScriptWorld::client, nullptr);
}

void WebKitPage::tryClose() {
    closeAttempt_.begin();
    inTryClose_ = true;
    webkit_web_view_try_close(view());
    inTryClose_ = false;
}

void WebKitPage::leaveQuestion(std::optional<bool> leave) {
    if (!leave) return closeAttempt_.questionShown();
    if (closeAttempt_.answered(*leave)) settleClose();
}

namespace {

// How long a web process may take to answer before a close held for its answer goes ahead: as
// long as the engine itself waits before it calls a process unresponsive.
constexpr auto closeAnswerLimit = std::chrono::seconds(3);

}  // namespace

void WebKitPage::settleClose() {
    // Any message with a reply does: the extension answers a frame it doesn't know at once, and
    // without the extension the engine answers that nobody handled it.
    WebKitUserMessage* message = webkit_user_message_new(
        webprocess::evaluateInFrame, g_variant_new(webprocess::evaluateInFrameType, static_cast<guint64>(0), ""));
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_send_message_to_page(view(), message, cancellable_.get(), ready, data);
        },
        [ticket = closeAttempt_.ticket()](WebKitPage& self, GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            GObjectRef<WebKitUserMessage>::adopt(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error));
            GErrorHandle failure(error);
            self.closeSettled(ticket);
        });
    if (!closeAttempt_.holdsClose() || !mainQueue_) return;
    // A process that hangs never answers; the user's close must not wait for it for good.
    mainQueue_->postAfter(closeAnswerLimit,
                          lifetime_.guard([ticket = closeAttempt_.ticket()](WebKitPage& self) {
                              if (ticket != self.closeAttempt_.ticket()) return;
                              if (self.closeAttempt_.webProcessGone()) self.closeRequested_.emit();
                          }));
}

void WebKitPage::closeSettled(std::uint64_t ticket) {
    if (closeAttempt_.roundTripDone(ticket)) closeRequested_.emit();
}

void WebKitPage::terminateWebProcess() { webkit_web_view_terminate_web_process(view()); }

void WebKitPage::saveArchive(const std::string& path, std::function<void(std::optional<std::string> error)> done) {
    auto file = GObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_save_to_file(view(), file.get(), WEBKIT_SAVE_MODE_MHTML, cancellable_.get(),
                                         ready, data);
        },
        [done = std::move(done)](WebKitPage&, GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            bool saved = webkit_web_view_save_to_file_finish(WEBKIT_WEB_VIEW(source), result, &error);
            GErrorHandle failure(error);
            if (saved) return done(std::nullopt);
            done(std::string(failure && failure->message ? failure->message : "The page couldn’t be saved."));
        });
}

void WebKitPage::applyPreferences(const WebpagePreferences& preferences) {
    // Page scripts only: the browser's own scripts keep running.
    WebKitSettings* settings = webkit_web_view_get_settings(view());
    if (webkit_settings_get_enable_javascript_markup(settings) != preferences.allowsContentJavaScript)
        webkit_settings_set_enable_javascript_markup(settings, preferences.allowsContentJavaScript);
}

// ---- navigations ----

gboolean WebKitPage::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return self->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    NavigationAction action = navigationAction(
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    // A navigation action names no frame: it may be the main frame's or a sub-frame's.
    action.target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationTarget::newWindow
                                                                          : NavigationTarget::frame;
    NavigationPolicy policy =
        self->delegate_ ? self->delegate_->decideNavigationPolicy(action) : NavigationPolicy::allow;
    if (policy == NavigationPolicy::allow && action.target == NavigationTarget::frame && action.address) {
        self->allowed_.push_back({normalisedAddress(*action.address), action});
        while (self->allowed_.size() > 16) self->allowed_.pop_front();
    }
    answer(decision, policy);
    return TRUE;
}

NavigationAction WebKitPage::mainFrameAction(const std::string& address, const char* method,
                                             bool& askedAgain) {
    std::string wanted = normalisedAddress(address);
    NavigationAction action;
    askedAgain = false;
    if (askingAgain_ && askingAgain_->address == wanted) {
        action = askingAgain_->action;
        askingAgain_.reset();
        askedAgain = true;
    } else if (started_ && started_->address == wanted) {
        action = started_->action;
        started_.reset();
    } else if (auto allowed = takeAllowed(wanted)) {
        action = *allowed;
    } else if (method) {
        action.method = method;
    }
    action.address = address;
    action.target = NavigationTarget::frame;
    return action;
}

std::optional<NavigationAction> WebKitPage::takeAllowed(const std::string& address) {
    for (auto it = allowed_.rbegin(); it != allowed_.rend(); ++it)
        if (it->address == address) {
            NavigationAction action = it->action;
            allowed_.erase(std::next(it).base());
            return action;
        }
    return std::nullopt;
}

void WebKitPage::bindStartedNavigation() {
    // The engine names no frame on a navigation, but asks about the main frame's just before
    // its load starts or is redirected, and the view shows the new address only for loads the
    // browser started: the newest navigation allowed is taken now, before a sub-frame's later
    // request for the same address could stand in for it at the response. Should a sub-frame's
    // have come in between, its address won't match the response, which then looks further.
    started_.reset();
    if (allowed_.empty()) return;
    started_ = std::move(allowed_.back());
    allowed_.pop_back();
}

NavigationPolicy WebKitPage::decideMainFrame(const NavigationAction& action) {
    mainFrameDecided_ = true;
    if (!delegate_) return NavigationPolicy::allow;
    WebpagePreferences preferences;
    NavigationPolicy policy = delegate_->decideMainFrameNavigation(action, preferences);
    if (policy == NavigationPolicy::allow) applyPreferences(preferences);
    return policy;
}

gboolean WebKitPage::decideResponse(WebKitResponsePolicyDecision* decision) {
    if (!delegate_) return FALSE;
    // The main frame's navigation is decided first, once; what becomes of its response after.
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision) && !mainFrameDecided_) {
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!uri) return FALSE;
        bool askedAgain = false;
        NavigationAction action = mainFrameAction(uri, webkit_uri_request_get_http_method(request), askedAgain);
        unsigned changesBefore = settingsChanges_;
        NavigationPolicy policy = decideMainFrame(action);
        if (policy != NavigationPolicy::allow) {
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            return TRUE;
        }
        // The engine may have made this document's web process (on a move to another site) with the
        // settings of the page before, so a setting changed only now could miss the document: the
        // navigation is asked for again with its settings in place. A form post or a repeated
        // submission is not sent twice.
        bool repeatable =
            action.method.value_or("GET") == "GET" && action.type != NavigationType::formResubmitted;
        if (settingsChanges_ != changesBefore && repeatable && !askedAgain) {
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            askAgain(request, action);
            return TRUE;
        }
    }
    answer(WEBKIT_POLICY_DECISION(decision), delegate_->decideResponsePolicy(this, navigationResponse(decision)));
    return TRUE;
}

void WebKitPage::askAgain(WebKitURIRequest* request, const NavigationAction& action, bool onNewWebProcess) {
    askingAgain_ = AskingAgain{normalisedAddress(*action.address), action};
    struct Pending {
        std::weak_ptr<WebKitPage*> page;
        GObjectRef<WebKitURIRequest> request;
        bool onNewWebProcess;
    };
    // After the engine has taken this answer, which would undo a load started inside it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            WebKitPage* page = Lifetime<WebKitPage>::get(pending->page);
            if (!page) return G_SOURCE_REMOVE;
            // Another load came first.
            if (!page->askingAgain_ || page->askingAgain_->restarted) return G_SOURCE_REMOVE;
            page->askingAgain_->restarted = true;
            if (pending->onNewWebProcess) page->restartWebProcess();
            // A move through the list goes to its entry again, so the list stays as it was.
            if (page->askingAgain_->action.type == NavigationType::backForward) {
                auto list = page->backForwardList();
                for (const auto* side : {&list.back, &list.forward})
                    for (const auto& entry : *side)
                        if (normalisedAddress(entry->address()) == page->askingAgain_->address) {
                            webkit_web_view_go_to_back_forward_list_item(
                                page->view(), static_cast<WebKitHistoryItem*>(entry.get())->item());
                            return G_SOURCE_REMOVE;
                        }
            }
            webkit_web_view_load_request(page->view(), pending->request.get());
            return G_SOURCE_REMOVE;
        },
        new Pending{lifetime_.weak(), GObjectRef<WebKitURIRequest>::retain(request), onNewWebProcess},
        [](gpointer data) { delete static_cast<Pending*>(data); });
}

void WebKitPage::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            self->stayedOn_.reset();
            self->failed_ = false;
            self->insecureContent_ = false;
            self->mainFrameDecided_ = false;
            // The navigation asked for again goes on under its first start.
            if (self->askingAgain_ && self->askingAgain_->restarted) break;
            self->askingAgain_.reset();
            self->bindStartedNavigation();
            NavigationHandle handle = self->takeExpectedStart(self->address());
            self->current_ = handle ? handle : ++self->nextHandle_;
            self->navigationStarted_.emit(self->current_);
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            if (!self->askingAgain_) self->bindStartedNavigation();
            break;
        case WEBKIT_LOAD_COMMITTED:
            // A navigation without a response (a page from the cache, an empty document) is the
            // main frame's to decide now; it can no longer be stopped.
            if (!self->mainFrameDecided_) {
                bool askedAgain = false;
                self->decideMainFrame(self->mainFrameAction(self->address(), nullptr, askedAgain));
            }
            self->askingAgain_.reset();
            ExtensionScheme::committed(self->view());
            self->navigationCommitted_.emit(self->current_);
            self->secureChanged_.emit();
            break;
        case WEBKIT_LOAD_FINISHED:
            // A failed load also ends with FINISHED; it was reported through load-failed.
            if (!self->failed_ && !self->askingAgain_) self->navigationFinished_.emit(self->current_);
            break;
    }
}

gboolean WebKitPage::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    self->failed_ = true;
    // The navigation stopped to be asked for again has not failed.
    if (self->askingAgain_ && !self->askingAgain_->restarted) return TRUE;
    if (error && self->recoverOnNewWebProcess(uri, *error)) return TRUE;
    // The load given a new process failed there too: it ends here, and the engine's next start
    // is a navigation of its own.
    if (self->restartedNavigation_ == self->current_ && self->askingAgain_ && self->askingAgain_->restarted)
        self->askingAgain_.reset();
    // A proxy that can't be reached fails the load as a website that can't would: the session's
    // proxy settings look into it.
    if (auto* proxy = error ? WebKitNetworkProxy::of(self->session_.get()) : nullptr) proxy->loadFailed(uri, *error);
    self->navigationFailed_.emit(self->current_, navigationError(error));
    // The browser shows its own message in place of the page.
    return TRUE;
}

// The engine refuses a page whose certificate it doesn't trust without a load failure of its
// own: it only ends the load, which would read as a page that loaded.
gboolean WebKitPage::onLoadFailedWithTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                               gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    self->failed_ = true;
    NavigationError error;
    error.message = untrustedCertificateMessage;
    self->navigationFailed_.emit(self->current_, error);
    return TRUE;
}

bool WebKitPage::recoverOnNewWebProcess(const char* failingAddress, const GError& error) {
    std::string address = failingAddress && *failingAddress ? failingAddress : this->address();
    NavigationAction action;
    if (started_ && started_->address == normalisedAddress(address)) action = started_->action;
    action.address = address;
    action.target = NavigationTarget::frame;
    auto recovery = loadFailureRecovery(
        {.errorDomain = g_quark_to_string(error.domain),
         .errorCode = error.code,
         .repeatable = action.method.value_or("GET") == "GET" && action.type != NavigationType::formResubmitted &&
                       !address.empty(),
         .restartedAlready = restartedNavigation_ == current_});
    if (recovery == LoadFailureRecovery::report) return false;
    if (recovery == LoadFailureRecovery::restartWebProcessAndReport) {
        restartWebProcessSoon();
        return false;
    }
    restartedNavigation_ = current_;
    auto request = GObjectRef<WebKitURIRequest>::adopt(webkit_uri_request_new(address.c_str()));
    askAgain(request.get(), action, true);
    return true;
}

void WebKitPage::restartWebProcess() {
    restartingWebProcess_ = true;
    // The engine reports the end while it ends the process, before this call returns.
    webkit_web_view_terminate_web_process(view());
    restartingWebProcess_ = false;
}

void WebKitPage::restartWebProcessSoon() {
    mainQueue_->post(lifetime_.guard([](WebKitPage& self) { self.restartWebProcess(); }));
}

void WebKitPage::onNotify(GObject*, GParamSpec* property, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    const char* name = g_param_spec_get_name(property);
    if (std::strcmp(name, "title") == 0)
        self->titleChanged_.emit();
    else if (std::strcmp(name, "uri") == 0) {
        // The engine moved on from the load the user stayed from.
        const char* uri = webkit_web_view_get_uri(self->view());
        if (self->stayedOn_ && self->stayedOn_->dropped != (uri ? uri : "")) self->stayedOn_.reset();
        self->addressChanged_.emit();
    }
    else if (std::strcmp(name, "is-loading") == 0)
        self->loadingChanged_.emit();
    else if (std::strcmp(name, "theme-color") == 0)
        self->colorChanged_.emit();
    else if (std::strcmp(name, "zoom-level") == 0)
        ++self->settingsChanges_;
    else
        self->progressChanged_.emit();
}

void WebKitPage::onSettingsChanged(GObject*, GParamSpec*, gpointer data) {
    ++static_cast<WebKitPage*>(data)->settingsChanges_;
}

// ---- messages of the web-process extension ----

gboolean WebKitPage::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, webprocess::scriptMessage) != 0 && g_strcmp0(name, webprocess::credentialsMessage) != 0 &&
        g_strcmp0(name, webprocess::formSubmission) != 0 && g_strcmp0(name, webprocess::frameCall) != 0)
        return FALSE;
    static_cast<WebKitPage*>(data)->receiveMessage(message);
    return TRUE;
}

void WebKitPage::receiveMessage(WebKitUserMessage* message) {
    const char* name = webkit_user_message_get_name(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters) return;
    const bool credentials = g_strcmp0(name, webprocess::credentialsMessage) == 0;
    if ((credentials || g_strcmp0(name, webprocess::scriptMessage) == 0) &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::scriptMessageType))) {
        const char* handlerName = nullptr;
        const char* body = nullptr;
        const char* origin = nullptr;
        guint64 frameID = 0;
        gboolean mainFrame = FALSE;
        g_variant_get(parameters, "(&s&stb&s)", &handlerName, &body, &frameID, &mainFrame, &origin);
        auto it = messageHandlers_.find(std::string_view(handlerName));
        if (it == messageHandlers_.end()) return;
        auto json = parsedJson(body);
        if (!json) return;
        // A copy: the handler may take itself away.
        ScriptMessageHandler handler = it->second;
        handler(ScriptMessage{handlerName, std::move(*json), FrameInfo{frameID, mainFrame != FALSE, origin},
                              credentials ? ScriptWorld::credentials : ScriptWorld::client});
    } else if (g_strcmp0(name, webprocess::formSubmission) == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::formSubmissionType))) {
        guint64 frameID = 0, targetID = 0;
        gboolean mainFrame = FALSE, targetMain = FALSE;
        const char* origin = nullptr;
        g_variant_get(parameters, "(tb&stb)", &frameID, &mainFrame, &origin, &targetID, &targetMain);
        formSubmitted_.emit(
            FormSubmission{FrameInfo{frameID, mainFrame != FALSE, origin}, targetID, targetMain != FALSE});
    } else if (g_strcmp0(name, webprocess::frameCall) == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::frameCallType))) {
        const char* kind = nullptr;
        const char* origin = nullptr;
        gboolean starting = FALSE, mainFrame = FALSE;
        guint64 frameID = 0;
        g_variant_get(parameters, "(&sbtb&s)", &kind, &starting, &frameID, &mainFrame, &origin);
        if (starting)
            callingFrames_.insert_or_assign(kind, FrameInfo{frameID, mainFrame != FALSE, origin});
        else if (auto it = callingFrames_.find(std::string_view(kind)); it != callingFrames_.end())
            callingFrames_.erase(it);
    }
}

std::optional<FrameInfo> WebKitPage::callingFrame(std::string_view kind) const {
    auto it = callingFrames_.find(kind);
    if (it == callingFrames_.end()) return std::nullopt;
    return it->second;
}

void WebKitPage::onBackForwardChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                                      gpointer data) {
    static_cast<WebKitPage*>(data)->backForwardChanged_.emit();
}

void WebKitPage::downloadStarted(WebKitDownload* download) {
    // The session reports the downloads this page was asked to start too: their owner has them
    // already.
    if (startingOwnDownload_ || ownDownloads_.erase(download) > 0) return;
    if (!delegate_) return;
    delegate_->pageStartedDownload(this, std::make_shared<WebKitDownloadTransfer>(download));
}

void WebKitPage::startDownload(const std::string& address, const std::optional<std::string>& userAgent,
                               std::function<void(std::shared_ptr<DownloadTransfer>)> started) {
    // The engine asks with the agent the view has when it is asked. Another page's download (a
    // restart from the downloads page) borrows that page's agent for the moment of the call; the
    // view has its own back before anything runs on it.
    WebKitSettings* settings = webkit_web_view_get_settings(view());
    const char* current = webkit_settings_get_user_agent(settings);
    std::optional<std::string> own;
    if (userAgent && !userAgent->empty() && (!current || *userAgent != current)) {
        own = current ? current : "";
        webkit_settings_set_user_agent(settings, userAgent->c_str());
    }
    startingOwnDownload_ = true;
    auto download = GObjectRef<WebKitDownload>::adopt(webkit_web_view_download_uri(view(), address.c_str()));
    startingOwnDownload_ = false;
    if (own) webkit_settings_set_user_agent(settings, own->empty() ? nullptr : own->c_str());
    if (!download) {
        started(nullptr);
        return;
    }
    ownDownloads_.insert(download.get());
    started(std::make_shared<WebKitDownloadTransfer>(download.get(), own ? userAgent : std::nullopt));
}

void WebKitPage::resumeDownload(const Bytes& resumeData,
                                std::function<void(std::shared_ptr<DownloadTransfer>)> started) {
    auto data = decodeResumeData(resumeData);
    if (!data) {
        started(nullptr);
        return;
    }
    // Without a validator no range can be asked of the same file: the transfer starts again.
    if (!data->rangeValidator() || !mainQueue_ || !session_) {
        startDownload(data->address, data->userAgent, std::move(started));
        return;
    }
    // The rest comes with the page's session: its cookies for the address and its user agent.
    WebKitCookieManager* cookieManager = webkit_network_session_get_cookie_manager(session_.get());
    const std::string requestAddress = data->requestAddress();
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer user) {
            webkit_cookie_manager_get_cookies(cookieManager, requestAddress.c_str(), nullptr, ready, user);
        },
        [weak = lifetime_.weak(), data = *data, started = std::move(started)](GObject* source,
                                                                               GAsyncResult* result) {
            std::string header;
            {
                GLibHandle<GList, freeCookieList> cookies(
                    webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr));
                for (GList* entry = cookies.get(); entry; entry = entry->next) {
                    auto* cookie = static_cast<SoupCookie*>(entry->data);
                    if (!header.empty()) header += "; ";
                    header += std::string(soup_cookie_get_name(cookie)) + "=" + soup_cookie_get_value(cookie);
                }
            }
            // A page gone meanwhile still answers its caller, with no transfer.
            WebKitPage* page = Lifetime<WebKitPage>::get(weak);
            if (!page) {
                started(nullptr);
                return;
            }
            const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(page->view()));
            started(std::make_shared<RangedDownloadTransfer>(*page->mainQueue_, data,
                                                             DownloadSession{header, agent ? agent : ""}));
        });
}

void WebKitPage::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    // The process this page ends to recover a load: the page goes on without it.
    if (self->restartingWebProcess_ && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // A close held for the process's answer goes ahead: the page is gone either way.
    if (self->closeAttempt_.webProcessGone()) return self->closeRequested_.emit();
    self->webProcessTerminated_.emit();
}

void WebKitPage::onInsecureContent(WebKitWebView*, WebKitInsecureContentEvent, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    self->insecureContent_ = true;
    self->secureChanged_.emit();
}

gboolean WebKitPage::onFullscreen(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    self->fullscreen_ = true;
    self->fullscreenChanged_.emit();
    return FALSE;
}

gboolean WebKitPage::onLeaveFullscreen(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    self->fullscreen_ = false;
    self->fullscreenChanged_.emit();
    return FALSE;
}

void WebKitPage::onClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    // Decided by the engine alone, within the call (nothing on the page can ask).
    if (self->inTryClose_) {
        self->closeAttempt_.end();
        return self->closeRequested_.emit();
    }
    switch (self->closeAttempt_.engineClosed()) {
        case PageCloseAttempt::Close::now:
            return self->closeRequested_.emit();
        case PageCloseAttempt::Close::afterRoundTrip:
            return self->settleClose();
        case PageCloseAttempt::Close::ignore:
            return;
    }
}

GtkWidget* WebKitPage::onCreate(WebKitWebView*, WebKitNavigationAction* engineAction, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    if (!self->delegate_) return nullptr;
    NavigationAction action = navigationAction(engineAction);
    action.target = NavigationTarget::newWindow;
    // Only a script's `window.open` notes its frame; a link to a new window names none.
    action.sourceFrame = self->callingFrame("open");
    auto* made = dynamic_cast<WebKitPage*>(self->delegate_->createPage(action));
    // The engine loads the request into the view; the new tab owns it.
    return made ? made->widget() : nullptr;
}

std::unique_ptr<WebPage> WebKitPageFactory::makePage(const WebPageConfiguration& configuration) {
    auto page = std::make_unique<WebKitPage>(configuration);
    page->setWorkQueues(background_, mainQueue_);
    return page;
}

}  // namespace mirl
