/*
 * Six signals of a web view end up here, and each static handler turns the engine's request into
 * plain values and a call on the tab's delegate. The delegate is looked up anew for each signal,
 * so a null result is an ordinary case that gets its answer on the spot. Where the tab may answer
 * later, the handler puts a counted reference to the request into a closure and returns TRUE at
 * once; the closure then answers the engine. Returning FALSE leaves a request to the engine's
 * default handling. Notifications also carry a handler of their own for as long as they show.
 */
#include "web/WebKitPageRequests.h"

#include <optional>
#include <string>
#include <vector>

#include "core/base/GLibHandle.h"
#include "core/tabs/PageRequestDelegate.h"
#include "core/web/WebPage.h"
#include "web/WebKitNotifications.h"

namespace mirl {

namespace {

// Takes a reference of its own on a request that the engine only lends for the length of the
// signal, so an answer closure can keep it after the handler has returned.
template <class T>
GObjectRef<T> held(T* object) {
    return GObjectRef<T>::retain(object);
}

// A boxed type with its own count, not a GObject.
std::shared_ptr<WebKitScriptDialog> held(WebKitScriptDialog* dialog) {
    // Copies of the answer closure share this one engine reference, and the unref runs when the
    // last copy goes.
    return std::shared_ptr<WebKitScriptDialog>(webkit_script_dialog_ref(dialog), webkit_script_dialog_unref);
}

using SecurityOriginHandle = GLibHandle<WebKitSecurityOrigin, webkit_security_origin_unref>;

// The origin of the page's main frame. The engine does not say which frame asked for a device;
// cross-origin frames need the embedding page's delegation to ask at all, so the page's own site
// decides: the page shown, which after a load the user stayed from is not the engine's address.
OriginParts mainFrameOrigin(const WebPage& page) {
    std::string address = page.address();
    OriginParts origin;
    // A page without an address yields an origin with every field at its default, as does an
    // address the engine cannot turn into an origin.
    if (address.empty()) return origin;
    SecurityOriginHandle security(webkit_security_origin_new_for_uri(address.c_str()));
    if (!security) return origin;
    // Protocol and host can be null, for instance the host of a file address; the field then keeps
    // its default.
    if (const char* protocol = webkit_security_origin_get_protocol(security.get()))
        origin.protocol = protocol;
    if (const char* host = webkit_security_origin_get_host(security.get())) origin.host = host;
    // The port is 0 when it is the usual one for the protocol: https with port 443 and https with
    // no port both give 0, so the two compare equal in onQueryPermissionState.
    origin.port = webkit_security_origin_get_port(security.get());
    return origin;
}

// Allows or denies the held request once the answer comes.
std::function<void(bool)> permissionAnswer(GObjectRef<WebKitPermissionRequest> kept) {
    // The closure holds the reference by value and nothing of the page, so it may be called long
    // after onPermissionRequest has returned.
    return [kept](bool allowed) {
        if (allowed) {
            webkit_permission_request_allow(kept.get());
        } else {
            webkit_permission_request_deny(kept.get());
        }
    };
}

// Copies the request's details into plain values, so the tab decides without touching the engine's
// types. onAuthenticate also reads the method from here to tell server trust from the rest.
AuthenticationChallenge challengeOf(WebKitAuthenticationRequest* request) {
    AuthenticationChallenge challenge;
    switch (webkit_authentication_request_get_scheme(request)) {
        case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
            challenge.method = AuthenticationChallenge::Method::serverTrust;
            break;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
            challenge.method = AuthenticationChallenge::Method::httpBasic;
            break;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
            challenge.method = AuthenticationChallenge::Method::httpDigest;
            break;
        case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
            challenge.method = AuthenticationChallenge::Method::ntlm;
            break;
        // Schemes without a case of their own, client certificates among them, still reach the
        // tab, marked as other.
        default:
            challenge.method = AuthenticationChallenge::Method::other;
    }
    challenge.proxy = webkit_authentication_request_is_for_proxy(request);
    // The origin comes with a reference for the caller to release, hence the handle; the host and
    // port below are read from the request itself.
    if (SecurityOriginHandle origin{webkit_authentication_request_get_security_origin(request)}) {
        if (const char* protocol = webkit_security_origin_get_protocol(origin.get()))
            challenge.protocol = protocol;
    }
    if (const char* host = webkit_authentication_request_get_host(request)) challenge.host = host;
    challenge.port = static_cast<int>(webkit_authentication_request_get_port(request));
    return challenge;
}

}  // namespace

// Each handler gets this object as its data, so the object must stay at one address while
// connected. The delegate lookup is called without a test and must not be empty; the other two
// callbacks may be, and are tested before use.
WebKitPageRequests::WebKitPageRequests(WebKitWebView* view, const WebPage& page, DelegateLookup delegate,
                                       CallingFrameLookup callingFrame, LeaveQuestionObserver leaveQuestion)
    : view_(view),
      page_(page),
      delegate_(std::move(delegate)),
      callingFrame_(std::move(callingFrame)),
      leaveQuestion_(std::move(leaveQuestion)) {
    g_signal_connect(view_, "script-dialog", G_CALLBACK(&WebKitPageRequests::onScriptDialog), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(&WebKitPageRequests::onAuthenticate), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(&WebKitPageRequests::onPermissionRequest), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&WebKitPageRequests::onRunFileChooser), this);
    g_signal_connect(view_, "query-permission-state", G_CALLBACK(&WebKitPageRequests::onQueryPermissionState),
                     this);
    g_signal_connect(view_, "show-notification", G_CALLBACK(&WebKitPageRequests::onShowNotification), this);
}

WebKitPageRequests::~WebKitPageRequests() {
    // Matching on the data pointer removes all the view's handlers connected in the constructor at
    // once, so no later signal reaches a destroyed object. It needs the view to be alive still.
    g_signal_handlers_disconnect_by_data(view_, this);
    // Handlers on notifications sit on other objects, which the call above does not reach; they
    // too have this object as their data, so it is passed along with the page.
    WebKitNotifications::forgetPage(page_, this);
}

// The dialog stays open in the engine, and the page's script waits, until finish closes it.
// Returning TRUE while holding a reference is what lets the tab answer later.
gboolean WebKitPageRequests::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitPageRequests*>(data);
    PageRequestDelegate* tab = self->delegate_();
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    // The engine tells neither the asking frame nor its origin: the web-process extension notes
    // the frame of a page's alert, confirm and prompt. Without its note (a page that got past it)
    // the dialog says it comes from a page of unknown origin rather than let an embedded frame
    // pose as the site. The leave-page question has no note: the tab names the page's own site.
    std::optional<DialogFrame> frame;
    // The frame stays empty when there is no lookup, when nothing was noted, or for the leave-page
    // question.
    if (type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && self->callingFrame_)
        if (auto noted = self->callingFrame_("dialog")) frame = DialogFrame{noted->origin, noted->mainFrame};
    auto kept = held(dialog);
    // Copied out of the object, and empty for other dialogs, so finish can report the answer
    // without reaching back to an object that may be gone by then.
    auto leaveQuestion = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM ? self->leaveQuestion_
                                                                             : LeaveQuestionObserver{};
    // The single way a dialog ends, with or without a tab. The result has to be set before the
    // close, since closing hands it to the page.
    auto finish = [kept, leaveQuestion](bool confirmed, const std::optional<std::string>& text) {
        auto type = webkit_script_dialog_get_dialog_type(kept.get());
        // Only these two types have a yes or no to set; the engine rejects the call on an alert or
        // a prompt.
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(kept.get(), confirmed);
        // A prompt without an answer keeps no text: the page receives null.
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && text)
            webkit_script_dialog_prompt_set_text(kept.get(), text->c_str());
        webkit_script_dialog_close(kept.get());
        if (leaveQuestion) leaveQuestion(confirmed);
    };
    // The observer hears that the question is open before the tab is asked, as the answer could
    // come during that call. Without a tab it hears nullopt and then false straight away.
    if (leaveQuestion) leaveQuestion(std::nullopt);
    if (!tab) {
        // Without a tab a confirm gives false, a prompt gives null, and the leave-page question
        // keeps the user on the page.
        finish(false, std::nullopt);
        return TRUE;
    }
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        tab->askToLeavePage(&self->page_, frame, [finish](bool leave) { finish(leave, std::nullopt); });
        return TRUE;
    }
    // The leave-page question has returned above, so what is neither alert nor confirm is a
    // prompt.
    auto kind = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? SiteJavaScriptDialog::Kind::alert
                : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? SiteJavaScriptDialog::Kind::confirm
                                                       : SiteJavaScriptDialog::Kind::prompt;
    const char* message = webkit_script_dialog_get_message(dialog);
    std::optional<std::string> defaultText;
    // Only a prompt has a default text. A prompt without one passes an empty string, while alert
    // and confirm pass no value at all.
    if (kind == SiteJavaScriptDialog::Kind::prompt) {
        const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
        defaultText = text ? text : "";
    }
    tab->runJavaScriptDialog(&self->page_, kind, message ? message : "", frame, defaultText,
                             [finish](int response, std::optional<std::string> text) {
                                 // Only the first button counts as yes. For a prompt finish looks
                                 // at the text alone, so a cancelled prompt has to arrive here
                                 // without text for the page to receive null.
                                 finish(response == sheetResponse::first, text);
                             });
    return TRUE;
}

gboolean WebKitPageRequests::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                            gpointer data) {
    auto* self = static_cast<WebKitPageRequests*>(data);
    PageRequestDelegate* tab = self->delegate_();
    auto challenge = challengeOf(request);
    // Decided before the tab is looked up or the request is held: certificate checks stay with the
    // engine whether there is a tab or not.
    if (challenge.method == AuthenticationChallenge::Method::serverTrust) return FALSE;
    auto kept = held(request);
    if (!tab) {
        webkit_authentication_request_authenticate(kept.get(), nullptr);
        return TRUE;
    }
    // The tests run in order, so a result that has a credential signs in even if cancel is set
    // too. Cancel gives up the load, while the last branch lets it continue.
    tab->handleAuthenticationChallenge(&self->page_, challenge, [kept](const SignInResult& result) {
        if (result.answer == ChallengeAnswer::defaultHandling) {
            // Only server trust is left to the engine, and it never gets here.
            webkit_authentication_request_cancel(kept.get());
        } else if (result.credential) {
            // The engine may reuse the credential for the rest of the session but does not store
            // it beyond that. The handle frees this copy at the end of the block.
            GLibHandle<WebKitCredential, webkit_credential_free> credential(
                webkit_credential_new(result.credential->first.c_str(), result.credential->second.c_str(),
                                      WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
            webkit_authentication_request_authenticate(kept.get(), credential.get());
        } else if (result.cancel) {
            webkit_authentication_request_cancel(kept.get());
        } else {
            // Refused: the engine goes on without credentials and shows the server's answer.
            webkit_authentication_request_authenticate(kept.get(), nullptr);
        }
    });
    return TRUE;
}

// Unknown counts as no: without a lookup, or without a note for this kind, the result is false and
// onPermissionRequest refuses.
bool WebKitPageRequests::askedByMainFrame(std::string_view kind) const {
    if (!callingFrame_) return false;
    auto frame = callingFrame_(kind);
    return frame && frame->mainFrame;
}

gboolean WebKitPageRequests::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request,
                                                 gpointer data) {
    auto* self = static_cast<WebKitPageRequests*>(data);
    // Doubles as the marker between the two kinds that share the lower half of this method: a
    // value means camera or microphone, empty means location.
    std::optional<MediaCaptureKind> media;
    // Pointer lock (which the engine grants when nobody answers) and notifications: the tab
    // answers every request, a refusal on every road that drops it.
    const bool pointerLock = WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request);
    if (pointerLock || WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        PageRequestDelegate* tab = self->delegate_();
        if (!tab) {
            webkit_permission_request_deny(request);
            return TRUE;
        }
        // Built before the frame check so that the refusal of a foreign frame and the tab's later
        // answer go through the same closure.
        auto answer = permissionAnswer(held(request));
        if (pointerLock) {
            tab->requestPointerLock(&self->page_, answer);
        } else if (!self->askedByMainFrame("notification")) {
            // Only the page itself may ask: a frame of another site would run under its permission.
            answer(false);
        } else {
            tab->requestNotificationPermission(&self->page_, answer);
        }
        return TRUE;
    }
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* mediaRequest = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        bool audio = webkit_user_media_permission_is_for_audio_device(mediaRequest);
        bool video = webkit_user_media_permission_is_for_video_device(mediaRequest);
        // A request for neither device has no matching kind, so it goes back to the engine
        // unanswered.
        if (!audio && !video) return FALSE;
        // Audio and video together give cameraAndMicrophone and video alone gives camera; as
        // neither was ruled out above, the last case is audio alone.
        media = audio && video ? MediaCaptureKind::cameraAndMicrophone
                : video        ? MediaCaptureKind::camera
                               : MediaCaptureKind::microphone;
    } else if (!WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        // Other kinds belong to other parts of the browser.
        return FALSE;
    }
    // Looked up only after the kind is known, so a kind not handled here returns FALSE even
    // without a tab.
    PageRequestDelegate* tab = self->delegate_();
    if (!tab) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    OriginParts origin = mainFrameOrigin(self->page_);
    PermissionDecision decision = media ? tab->decideMediaCapture(&self->page_, origin, *media)
                                        : tab->decideLocation(&self->page_, origin);
    // A grant or a denial is answered within the signal and needs no extra reference; only the
    // question to the user holds the request.
    if (decision == PermissionDecision::grant) {
        webkit_permission_request_allow(request);
    } else if (decision == PermissionDecision::deny) {
        webkit_permission_request_deny(request);
    } else {
        // The engine has no prompt of its own: the browser asks, and stores nothing.
        tab->askPermission(&self->page_, origin, media, permissionAnswer(held(request)));
    }
    return TRUE;
}

gboolean WebKitPageRequests::onQueryPermissionState(WebKitWebView*, WebKitPermissionStateQuery* query,
                                                    gpointer data) {
    auto* self = static_cast<WebKitPageRequests*>(data);
    PageRequestDelegate* tab = self->delegate_();
    std::string name = webkit_permission_state_query_get_name(query);
    // Only the page's own site reads its stored choices; a frame of another site reads "prompt".
    OriginParts page = mainFrameOrigin(self->page_);
    WebKitSecurityOrigin* asking = webkit_permission_state_query_get_security_origin(query);
    // All three parts must match: the same host over http is not the https page. A null part is
    // compared as an empty string, because comparing a std::string with null is undefined.
    bool pageItself = asking && page.protocol == (webkit_security_origin_get_protocol(asking) ?: "") &&
                      page.host == (webkit_security_origin_get_host(asking) ?: "") &&
                      page.port == webkit_security_origin_get_port(asking);
    if (!tab || !pageItself || (name != "notifications" && name != "geolocation")) return FALSE;
    // Prompt is the starting value, so a stored string other than the two below, or an undecided
    // location, reads as prompt.
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
    if (name == "notifications") {
        std::string stored = tab->notificationPermissionState(&self->page_);
        if (stored == "granted") state = WEBKIT_PERMISSION_STATE_GRANTED;
        if (stored == "denied") state = WEBKIT_PERMISSION_STATE_DENIED;
    } else {
        // The same call decides a real location request, so what the page reads here follows the
        // same rule as what it gets when it asks.
        PermissionDecision decision = tab->decideLocation(&self->page_, page);
        if (decision == PermissionDecision::grant) state = WEBKIT_PERMISSION_STATE_GRANTED;
        if (decision == PermissionDecision::deny) state = WEBKIT_PERMISSION_STATE_DENIED;
    }
    webkit_permission_state_query_finish(query, state);
    return TRUE;
}

gboolean WebKitPageRequests::onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                              gpointer data) {
    auto* self = static_cast<WebKitPageRequests*>(data);
    PageRequestDelegate* tab = self->delegate_();
    auto kept = held(request);
    if (!tab) {
        webkit_file_chooser_request_cancel(kept.get());
        return TRUE;
    }
    OpenPanelOptions options;
    options.allowsMultipleSelection = webkit_file_chooser_request_get_select_multiple(request);
    tab->runOpenPanel(options, [kept](std::optional<std::vector<std::string>> files) {
        // No list and an empty list both count as a dismissed chooser.
        if (!files || files->empty()) return webkit_file_chooser_request_cancel(kept.get());
        // The pointers borrow from the strings in files, which live until the lambda returns. The
        // engine expects a null at the end, so two files make an array of three.
        std::vector<const char*> paths;
        for (const auto& file : *files) paths.push_back(file.c_str());
        paths.push_back(nullptr);
        webkit_file_chooser_request_select_files(kept.get(), paths.data());
    });
    return TRUE;
}

gboolean WebKitPageRequests::onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
    auto* self = static_cast<WebKitPageRequests*>(data);
    PageRequestDelegate* tab = self->delegate_();
    // Handled either way: the engine's own desktop notification never shows.
    if (!tab) return TRUE;
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    auto id = WebKitNotifications::pageID(notification);
    // A notification the tab declines is neither remembered nor watched, but still counts as
    // handled.
    if (!tab->showNotification(&self->page_, id, title ? title : "", body ? body : "", false)) return TRUE;
    WebKitNotifications::remember(self->page_, notification);
    g_signal_connect(notification, "closed", G_CALLBACK(&WebKitPageRequests::onNotificationClosed), self);
    return TRUE;
}

void WebKitPageRequests::onNotificationClosed(WebKitNotification* notification, gpointer data) {
    auto* self = static_cast<WebKitPageRequests*>(data);
    // Removed before the tab is told, so a further closed signal from this notification does not
    // come back here.
    g_signal_handlers_disconnect_by_data(notification, self);
    auto id = WebKitNotifications::pageID(notification);
    if (PageRequestDelegate* tab = self->delegate_()) tab->closeNotification(&self->page_, id);
    // Runs without a tab as well, so the record goes even when there is nobody to tell.
    WebKitNotifications::forget(self->page_, id);
}

}  // namespace mirl
