#include "web/WebKitPage.h"

#include <cstring>
#include <utility>

#include "web/WebKitAdapter.h"

namespace mirl {

namespace {

// WebKit's own form of an address (scheme and host lower-cased, the default port dropped,
// an empty path written "/"), so that an address the browser asked for matches the one the
// engine reports.
std::string normalisedAddress(const std::string& address) {
    GUri* uri = g_uri_parse(
        address.c_str(),
        GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_HAS_PASSWORD), nullptr);
    if (!uri) return address;
    const char* host = g_uri_get_host(uri);
    gchar* lowerHost = host ? g_ascii_strdown(host, -1) : nullptr;
    gchar* lowerScheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    GUri* rebuilt =
        g_uri_build_with_user(g_uri_get_flags(uri), lowerScheme, g_uri_get_user(uri), g_uri_get_password(uri),
                              g_uri_get_auth_params(uri), lowerHost, g_uri_get_port(uri), g_uri_get_path(uri),
                              g_uri_get_query(uri), g_uri_get_fragment(uri));
    gchar* text = g_uri_to_string(rebuilt);
    std::string out = text;
    g_free(text);
    g_uri_unref(rebuilt);
    g_free(lowerScheme);
    g_free(lowerHost);
    g_uri_unref(uri);
    return out;
}

class WebKitHistoryItem final : public HistoryItem {
public:
    explicit WebKitHistoryItem(WebKitBackForwardListItem* item)
        : item_(WEBKIT_BACK_FORWARD_LIST_ITEM(g_object_ref(item))) {}
    ~WebKitHistoryItem() override { g_object_unref(item_); }
    WebKitHistoryItem(const WebKitHistoryItem&) = delete;
    WebKitHistoryItem& operator=(const WebKitHistoryItem&) = delete;

    std::string address() const override {
        const char* uri = webkit_back_forward_list_item_get_uri(item_);
        return uri ? uri : "";
    }
    std::string title() const override {
        const char* title = webkit_back_forward_list_item_get_title(item_);
        return title ? title : "";
    }
    WebKitBackForwardListItem* item() const { return item_; }

private:
    WebKitBackForwardListItem* item_;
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
    ~WebKitSessionState() override { webkit_web_view_session_state_unref(state_); }
    WebKitSessionState(const WebKitSessionState&) = delete;
    WebKitSessionState& operator=(const WebKitSessionState&) = delete;
    WebKitWebViewSessionState* state() const { return state_; }

private:
    WebKitWebViewSessionState* state_;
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

const char* worldName(ScriptWorld world) {
    return world == ScriptWorld::client ? clientScriptWorldName : nullptr;
}

GVariant* variantOf(const Json& value) {
    if (value.is_boolean()) return g_variant_new_boolean(value.get<bool>());
    if (value.is_number()) return g_variant_new_double(value.get<double>());
    if (value.is_string()) return g_variant_new_string(value.get<std::string>().c_str());
    return g_variant_new_string(value.dump().c_str());
}

struct ScriptCall {
    std::weak_ptr<bool> alive;
    ScriptCallback done;
    bool async;
};

void finishScript(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value =
        call->async
            ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)
            : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    ScriptResult out;
    if (error) {
        out.error = error->message ? error->message : "the script failed";
        g_error_free(error);
    } else if (value) {
        if (jsc_value_is_undefined(value)) {
            out.value = Json();
        } else {
            gchar* json = jsc_value_to_json(value, 0);
            if (json) {
                out.value = Json::parse(json, nullptr, false);
                if (out.value->is_discarded()) out.value = Json();
                g_free(json);
            } else {
                out.value = Json();
            }
        }
    }
    if (value) g_object_unref(value);
    if (call->alive.expired() || !call->done) return;
    call->done(out);
}

}  // namespace

// ---- the page ----

struct WebKitPage::HeldDecision {
    WebKitPage* page;
    WebKitPolicyDecision* decision;
    NavigationAction action;
};

WebKitPage::WebKitPage() : WebKitPage(WebPageConfiguration{}) {}

WebKitPage::WebKitPage(const WebPageConfiguration& configuration) : cancellable_(g_cancellable_new()) {
    WebKitNetworkSession* session = webkit_network_session_get_default();
    if (auto* store = dynamic_cast<WebKitDataStore*>(configuration.dataStore.get()))
        session = store->session();

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The browser has its own back and forward swipe.
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    WebKitAdapter::configureWebGPU(settings);
    // Video may start by itself; sound waits for the user.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
    view_ = MirlWebViews::create(session, settings, policies);
    g_object_ref_sink(view_);
    g_object_unref(policies);
    g_object_unref(settings);
    connect();
    requests_ = std::make_unique<WebKitPageRequests>(
        view(), *this, [this]() -> PageRequestDelegate* { return delegate_ ? delegate_->pageRequests() : nullptr; });
}

WebKitPage::~WebKitPage() {
    requests_.reset();
    *alive_ = false;
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    MirlWebViews::setOwner(view_, nullptr);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view()), this);
    webkit_web_view_stop_loading(view());
    g_object_unref(view_);
}

void WebKitPage::connect() {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitPage::onDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitPage::onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&WebKitPage::onLoadFailed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebKitPage::onWebProcessTerminated), this);
    g_signal_connect(view_, "insecure-content-detected", G_CALLBACK(&WebKitPage::onInsecureContent), this);
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(&WebKitPage::onFullscreen), this);
    g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(&WebKitPage::onLeaveFullscreen), this);
    g_signal_connect(view_, "close", G_CALLBACK(&WebKitPage::onClose), this);
    for (const char* property : {"notify::title", "notify::uri", "notify::estimated-load-progress",
                                 "notify::is-loading", "notify::theme-color"})
        g_signal_connect(view_, property, G_CALLBACK(&WebKitPage::onNotify), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view()), "changed",
                     G_CALLBACK(&WebKitPage::onBackForwardChanged), this);
}

void WebKitPage::setDelegate(WebPageDelegate* delegate) {
    delegate_ = delegate;
    MirlWebViews::setOwner(view_, delegate);
}

NavigationHandle WebKitPage::expectLoad(const std::string& address) {
    NavigationHandle handle = ++nextHandle_;
    expected_.push_back({normalisedAddress(address), handle});
    // Loads that never started (a policy said no) are not waited for forever.
    while (expected_.size() > 8) expected_.pop_front();
    return handle;
}

bool WebKitPage::takeExpectedDecision(const std::string& address) {
    std::string wanted = normalisedAddress(address);
    for (auto& load : expected_) {
        if (!load.decided && load.address == wanted) {
            load.decided = true;
            return true;
        }
    }
    return false;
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
    NavigationHandle handle = expectLoad(address);
    webkit_web_view_load_uri(view(), address.c_str());
    return handle;
}

NavigationHandle WebKitPage::reload() {
    NavigationHandle handle = expectLoad(address());
    webkit_web_view_reload(view());
    return handle;
}

NavigationHandle WebKitPage::reloadFromOrigin() {
    NavigationHandle handle = expectLoad(address());
    webkit_web_view_reload_bypass_cache(view());
    return handle;
}

void WebKitPage::stop() { webkit_web_view_stop_loading(view()); }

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

bool WebKitPage::canGoBack() const { return MirlWebViews::canGoBack(view_); }

bool WebKitPage::canGoForward() const { return MirlWebViews::canGoForward(view_); }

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
    NavigationHandle handle = expectLoad(wanted->address());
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
    NavigationHandle handle = expectLoad(webkit_back_forward_list_item_get_uri(current));
    webkit_web_view_go_to_back_forward_list_item(view(), current);
    return handle;
}

std::string WebKitPage::title() const {
    const char* title = webkit_web_view_get_title(view());
    return title ? title : "";
}

std::string WebKitPage::address() const {
    const char* uri = webkit_web_view_get_uri(view());
    return uri ? uri : "";
}

double WebKitPage::progress() const { return webkit_web_view_get_estimated_load_progress(view()); }

bool WebKitPage::isLoading() const { return webkit_web_view_is_loading(view()); }

bool WebKitPage::hasOnlySecureContent() const {
    if (insecureContent_) return false;
    const char* uri = webkit_web_view_get_uri(view());
    if (!uri || g_ascii_strncasecmp(uri, "https:", 6) != 0) return false;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = GTlsCertificateFlags(0);
    if (!webkit_web_view_get_tls_info(view(), &certificate, &errors)) return false;
    return certificate && errors == 0;
}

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

void WebKitPage::evaluateScript(const std::string& script, ScriptWorld world, ScriptCallback done) {
    webkit_web_view_evaluate_javascript(view(), script.c_str(), -1, worldName(world), nullptr, cancellable_,
                                        finishScript, new ScriptCall{alive_, std::move(done), false});
}

void WebKitPage::callAsyncScript(const std::string& body, const Json& arguments, ScriptWorld world,
                                 ScriptCallback done) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (arguments.is_object())
        for (const auto& [name, value] : arguments.items())
            g_variant_builder_add(&builder, "{sv}", name.c_str(), variantOf(value));
    webkit_web_view_call_async_javascript_function(view(), body.c_str(), -1, g_variant_builder_end(&builder),
                                                   worldName(world), nullptr, cancellable_, finishScript,
                                                   new ScriptCall{alive_, std::move(done), true});
}

void WebKitPage::setCustomUserAgent(const std::optional<std::string>& agent) {
    customUserAgent_ = agent;
    // An empty agent makes WebKit use its own again.
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view()), agent ? agent->c_str() : nullptr);
}

double WebKitPage::pageZoom() const { return webkit_web_view_get_zoom_level(view()); }

void WebKitPage::setPageZoom(double zoom) { webkit_web_view_set_zoom_level(view(), zoom); }

void WebKitPage::setJavaScriptCanOpenWindowsAutomatically(bool allowed) {
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view()),
                                                                  allowed);
}

void WebKitPage::setDeveloperExtrasEnabled(bool enabled) {
    WebKitAdapter::setDeveloperExtrasEnabled(enabled, view());
}

void WebKitPage::pauseAllMedia() {
    evaluateScript("document.querySelectorAll('audio,video').forEach(m=>{try{m.pause()}catch(e){}})",
                   ScriptWorld::client, nullptr);
}

void WebKitPage::tryClose() { webkit_web_view_try_close(view()); }

void WebKitPage::terminateWebProcess() { webkit_web_view_terminate_web_process(view()); }

void WebKitPage::applyPreferences(const WebpagePreferences& preferences) {
    // Page scripts only: the browser's own scripts keep running.
    WebKitSettings* settings = webkit_web_view_get_settings(view());
    if (webkit_settings_get_enable_javascript_markup(settings) != preferences.allowsContentJavaScript)
        webkit_settings_set_enable_javascript_markup(settings, preferences.allowsContentJavaScript);
}

void WebKitPage::decideAction(WebKitPolicyDecision* decision, NavigationAction action) {
    WebpagePreferences preferences;
    NavigationPolicy policy =
        delegate_ ? delegate_->decideNavigationPolicy(action, preferences) : NavigationPolicy::allow;
    if (policy == NavigationPolicy::allow && action.target == NavigationTarget::mainFrame) {
        applyPreferences(preferences);
        if (action.address) decidedMainFrame_.push_back(normalisedAddress(*action.address));
        while (decidedMainFrame_.size() > 8) decidedMainFrame_.pop_front();
    }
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

// WebKitGTK does not say which frame a navigation targets. A load this page started is the
// main frame's; so is one the user started while the keyboard focus was not inside a frame
// (asked of the page before answering). Anything else counts as a sub-frame's here, and is
// put before the delegate as the main frame's when the main frame actually starts loading it.
gboolean WebKitPage::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* engineAction =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(engineAction);

    NavigationAction action;
    if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr) action.address = uri;
    if (const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr)
        action.method = method;
    action.type = navigationType(webkit_navigation_action_get_navigation_type(engineAction));
    action.modifiers = modifierKeys(webkit_navigation_action_get_modifiers(engineAction));
    action.userInitiated = WebKitAdapter::isUserInitiated(engineAction);
    action.shouldPerformDownload = false;

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        action.target = NavigationTarget::newWindow;
        self->decideAction(decision, action);
        return TRUE;
    }
    const char* frameName = webkit_navigation_action_get_frame_name(engineAction);
    std::string target = frameName ? frameName : "";
    if (!target.empty() && target != "_self" && target != "_top") {
        action.target = NavigationTarget::subFrame;
    } else if (target == "_top" || (action.address && self->takeExpectedDecision(*action.address))) {
        action.target = NavigationTarget::mainFrame;
    } else if (action.userInitiated) {
        // A click or key inside a frame leaves that frame's element focused in the top document.
        std::shared_ptr<HeldDecision> held(
            new HeldDecision{self, WEBKIT_POLICY_DECISION(g_object_ref(decision)), action},
            [](HeldDecision* held) {
                // An unanswered question is dropped by the engine when the last reference goes.
                g_object_unref(held->decision);
                delete held;
            });
        self->evaluateScript(
            "(() => { const e = document.activeElement; return !(e && (e.tagName === 'IFRAME' || e.tagName "
            "=== "
            "'FRAME')); })()",
            ScriptWorld::client, [held](const ScriptResult& result) {
                bool main = result.value && result.value->is_boolean() && result.value->get<bool>();
                held->action.target = main ? NavigationTarget::mainFrame : NavigationTarget::subFrame;
                held->page->decideAction(held->decision, held->action);
            });
        return TRUE;
    } else {
        action.target = NavigationTarget::subFrame;
    }
    self->decideAction(decision, action);
    return TRUE;
}

void WebKitPage::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            self->failed_ = false;
            self->insecureContent_ = false;
            std::string address = self->address();
            NavigationHandle handle = self->takeExpectedStart(address);
            self->current_ = handle ? handle : ++self->nextHandle_;
            std::string normalised = normalisedAddress(address);
            bool decided = false;
            for (auto it = self->decidedMainFrame_.begin(); it != self->decidedMainFrame_.end(); ++it) {
                if (*it == normalised) {
                    self->decidedMainFrame_.erase(self->decidedMainFrame_.begin(), it + 1);
                    decided = true;
                    break;
                }
            }
            if (!decided && self->delegate_) {
                // The main frame loads what was answered as a sub-frame's navigation: the delegate
                // hears of it now as the main frame's.
                NavigationAction action;
                action.address = address;
                action.target = NavigationTarget::mainFrame;
                WebpagePreferences preferences;
                NavigationPolicy policy = self->delegate_->decideNavigationPolicy(action, preferences);
                if (policy != NavigationPolicy::allow) {
                    webkit_web_view_stop_loading(self->view());
                    return;
                }
                self->applyPreferences(preferences);
            }
            self->navigationStarted_.emit(self->current_);
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->navigationCommitted_.emit(self->current_);
            self->secureChanged_.emit();
            break;
        case WEBKIT_LOAD_FINISHED:
            // A failed load also ends with FINISHED; it was reported through load-failed.
            if (!self->failed_) self->navigationFinished_.emit(self->current_);
            break;
    }
}

gboolean WebKitPage::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    self->failed_ = true;
    self->navigationFailed_.emit(self->current_, navigationError(error));
    // The browser shows its own message in place of the page.
    return TRUE;
}

void WebKitPage::onNotify(GObject*, GParamSpec* property, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    const char* name = g_param_spec_get_name(property);
    if (std::strcmp(name, "title") == 0)
        self->titleChanged_.emit();
    else if (std::strcmp(name, "uri") == 0)
        self->addressChanged_.emit();
    else if (std::strcmp(name, "is-loading") == 0)
        self->loadingChanged_.emit();
    else if (std::strcmp(name, "theme-color") == 0)
        self->colorChanged_.emit();
    else
        self->progressChanged_.emit();
}

void WebKitPage::onBackForwardChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                                      gpointer data) {
    static_cast<WebKitPage*>(data)->backForwardChanged_.emit();
}

void WebKitPage::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<WebKitPage*>(data)->webProcessTerminated_.emit();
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
    static_cast<WebKitPage*>(data)->closeRequested_.emit();
}


std::unique_ptr<WebPage> WebKitPageFactory::makePage(const WebPageConfiguration& configuration) {
    return std::make_unique<WebKitPage>(configuration);
}

}  // namespace mirl
