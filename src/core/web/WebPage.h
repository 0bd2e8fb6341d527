#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/JsonValue.h"
#include "core/base/RgbaColor.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

class DownloadTransfer;
class PageRequestDelegate;
class WebPage;

// Keys held while a navigation was asked for, named as the browser's commands name them:
// `command` is the primary modifier (Control here), `option` is Alt, `control` the secondary
// modifier (Super).
struct ModifierKeys {
    bool command = false;
    bool option = false;
    bool shift = false;
    bool control = false;
    bool operator==(const ModifierKeys&) const = default;
};

enum class NavigationType { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };

// Where a navigation would load: a frame of the page (the engine does not say whether the
// main frame or one of its sub-frames) or a new window the page asks for.
enum class NavigationTarget { frame, newWindow };

// A frame of a page as the browser's own part of the web process reports it, never as the
// page describes itself: a page script can't forge any of it.
struct FrameInfo {
    // The engine's id of the frame; a cross-site navigation that moves the page to another web
    // process gives its frames new ids.
    std::uint64_t frameID = 0;
    bool mainFrame = false;
    // The origin of the frame's document ("https://example.com:8443"), "null" for an opaque one.
    std::string origin;
    bool operator==(const FrameInfo&) const = default;
};

// One navigation the engine asks the browser about, before anything loads.
struct NavigationAction {
    // The request's address as the engine gives it; none when the request has no URL.
    std::optional<std::string> address;
    // The HTTP method; none when the engine does not say.
    std::optional<std::string> method;
    NavigationType type = NavigationType::other;
    ModifierKeys modifiers;
    NavigationTarget target = NavigationTarget::frame;
    bool shouldPerformDownload = false;
    // The engine says the user asked for it (a click, a key) rather than a script or a timer.
    bool userInitiated = false;
    // The frame that asked, where the browser's part of the web process knows it (a script's
    // `window.open`); none for every other action, whose frame the engine doesn't name.
    std::optional<FrameInfo> sourceFrame;
};

enum class NavigationPolicy { cancel, allow, download };

// A response one of the page's frames received for a navigation, as far as the browser's
// decision needs it.
struct NavigationResponse {
    // None for a response that did not come over HTTP (file, data, blob).
    std::optional<int> statusCode;
    // Header names lower-cased; HTTP responses only.
    std::map<std::string, std::string> headers;
    // As the engine reports it; none when the response has none.
    std::optional<std::string> mimeType;
    // The engine can show the type itself.
    bool canShowMIMEType = false;
    bool mainFrame = false;
};

// What the browser sets for the document of a main-frame navigation.
struct WebpagePreferences {
    // Page scripts run; the browser's own scripts always do.
    bool allowsContentJavaScript = true;
};

// Identifies one main-frame navigation of a page from its start to its end; each page
// counts its own. Zero is no navigation.
using NavigationHandle = std::uint64_t;

struct NavigationError {
    enum class Kind {
        cancelled,                  // replaced by another load, stopped, or cancelled by the policy
        interruptedByPolicyChange,  // the response became a download
        pluginHandledLoad,
        other,
    };
    Kind kind = Kind::other;
    // The engine's description, as the user reads it.
    std::string message;
};

// The failure of a page whose certificate the engine doesn't trust.
inline constexpr const char* untrustedCertificateMessage = "The certificate for this server is invalid.";

// One entry of a page's back/forward list. The same entry is the same object for as long
// as it stays in the list, so entries are compared by identity, never by address.
class HistoryItem {
public:
    virtual ~HistoryItem() = default;
    virtual std::string address() const = 0;
    virtual std::string title() const = 0;
};
using HistoryItemRef = std::shared_ptr<HistoryItem>;

struct BackForwardList {
    std::vector<HistoryItemRef> back;     // nearest first
    HistoryItemRef current;               // none before the first load
    std::vector<HistoryItemRef> forward;  // nearest first
};

// A compiled list of content rules (what the content blocker keeps out of pages), made by the
// engine and kept opaque. A list rebuilt from the same rules is another object, so lists are
// compared by identity.
class ContentRuleList {
public:
    virtual ~ContentRuleList() = default;
};
using ContentRuleListRef = std::shared_ptr<const ContentRuleList>;

// A page's whole back/forward list with its current entry, kept opaque: handed back to a
// page unchanged to restore it.
class SessionState {
public:
    virtual ~SessionState() = default;
};

// Scripts the browser runs either see the page's own globals (`page`) or run apart from
// them, sharing only the document (`client`); the password scripts have a world of their own
// (`credentials`), the only one whose password messages are heard.
enum class ScriptWorld { page, client, credentials };

// A script's answer: its value as JSON, or the engine's error text.
struct ScriptResult {
    std::optional<JsonValue> value;
    std::optional<std::string> error;
};
using ScriptCallback = std::function<void(const ScriptResult&)>;


// A message the browser's own scripts send from a page: in the browser's world they call
// `mirl.postMessage(name, body)`, where the page's scripts can neither see nor call it.
struct ScriptMessage {
    std::string name;
    JsonValue body;
    // The frame the message came from.
    FrameInfo frame;
    // The browser's world it was posted in.
    ScriptWorld world = ScriptWorld::client;
};
using ScriptMessageHandler = std::function<void(const ScriptMessage&)>;

enum class ScriptInjectionTime { documentStart, documentEnd };

// A script the page runs in every document it loads, before (or right after) the document's
// own.
struct UserScript {
    std::string source;
    // The browser's world, unless the script must touch the page's own globals.
    ScriptWorld world = ScriptWorld::client;
    ScriptInjectionTime injectionTime = ScriptInjectionTime::documentStart;
    // Only in the top document; otherwise in every frame.
    bool mainFrameOnly = false;
};

// The answer of a script run in one frame, with the frame it ran in (its origin at that
// moment); no frame when it is gone.
struct FrameScriptResult {
    ScriptResult result;
    std::optional<FrameInfo> frame;
};
using FrameScriptCallback = std::function<void(const FrameScriptResult&)>;

// A form a frame submits, known before the submission leaves the page.
struct FormSubmission {
    // The frame of the form.
    FrameInfo frame;
    // The frame that loads the answer.
    std::uint64_t targetFrameID = 0;
    bool targetIsMainFrame = false;
};

// A search of a page's text, as the find bar asks for it.
struct FindRequest {
    std::string text;
    bool caseSensitive = false;
    bool backwards = false;
    // The same text and case as the search before: move to the next (or previous) match.
    bool step = false;
    // Also count the matches; a search that can't count answers with whether it found one.
    bool countMatches = true;
};

// A page's answer to its latest search. `count` is none when the matches were not counted.
struct FindAnswer {
    std::string text;
    std::optional<std::int64_t> count;
    bool found = false;
    // 1-based number of the match the page shows, counted in the page; none when unknown.
    std::optional<std::int64_t> index;
};

// What a page asks of the tab that owns it: the navigation policy, and the tab's own view
// of back and forward, which reaches beyond the page's list into the tab that opened it.
class WebPageDelegate {
public:
    virtual ~WebPageDelegate() = default;
    // Any navigation of the page: of one of its frames (the engine does not say which) or of a
    // new window. Answers once, before the call returns, and changes nothing that belongs to
    // the main frame's document: that waits for `decideMainFrameNavigation`.
    virtual NavigationPolicy decideNavigationPolicy(const NavigationAction& action) = 0;
    // The main frame is about to show a navigation the page allowed: `action` is the one it was
    // allowed as, with the address it loads now (after redirects). Once per main-frame
    // navigation: before its commit when it has a response (cancel then stops it), else at its
    // commit (the answer then stops nothing). May change `preferences` for the document.
    virtual NavigationPolicy decideMainFrameNavigation(const NavigationAction& action,
                                                       WebpagePreferences& preferences) = 0;
    // The response to a navigation of one of the page's frames arrived: show it, save it as a
    // download or drop it. Answers once, before the call returns.
    virtual NavigationPolicy decideResponsePolicy(const WebPage* /*source*/, const NavigationResponse&) {
        return NavigationPolicy::allow;
    }
    // The engine started a download for the page `source` (not one the page was asked to
    // start); it goes on as the engine's own unless the delegate hands it on.
    virtual void pageStartedDownload(const WebPage* /*source*/, std::shared_ptr<DownloadTransfer>) {}
    // A mouse button went down in the page, at `x`, `y` in the coordinates of the page's window.
    virtual void pagePressed(double /*x*/, double /*y*/) {}
    // Back (true) or forward destinations, nearest first.
    virtual std::vector<HistoryItemRef> historyItems(bool backward) = 0;
    virtual std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef& item) = 0;
    virtual bool hasOpenerTrail() const = 0;
    virtual bool hasOpenerReturnItem() const = 0;
    // The pointer left the page.
    virtual void pointerLeftPage() = 0;
    // The page took the keyboard focus.
    virtual void pageFocused() = 0;
    // Who answers what the page asks of the user (dialogs, sign-in, devices, uploads) and the
    // messages of the browser's page scripts; none gives every request the dismissed answer.
    virtual PageRequestDelegate* pageRequests() { return nullptr; }
    // The page asks for a new window (`window.open`, a link to a new one): the answer is the page
    // the engine loads `action` into, made with this page as its related page, or none to refuse
    // it (the page's call then gets no window).
    virtual WebPage* createPage(const NavigationAction& /*action*/) { return nullptr; }
};

// How the engine schedules a page's work while its view is hidden: suspended, throttled (the
// engine's own behaviour for a hidden view) or as if shown.
enum class InactiveSchedulingPolicy { suspend, throttle, none };

// A still picture of a page: 8-bit RGBA rows, premultiplied, `width` × `height` pixels.
struct PageSnapshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// One tab's page as the web engine shows it. The model drives it through these calls and
// follows it through the signals; the engine's own types stay behind this port.
class WebPage {
public:
    virtual ~WebPage() = default;

    // The delegate is not owned; the owner clears it before it goes away.
    virtual void setDelegate(WebPageDelegate* delegate) = 0;

    // Loads an address with the default cache policy and a 60 second timeout.
    virtual NavigationHandle load(const std::string& address) = 0;
    // Shows `html` as the document of `baseAddress`, which its relative links resolve against.
    virtual NavigationHandle loadHTML(const std::string& /*html*/, const std::string& /*baseAddress*/) { return 0; }
    virtual NavigationHandle reload() = 0;
    // Reloads without the caches.
    virtual NavigationHandle reloadFromOrigin() = 0;
    virtual void stop() = 0;
    // The user chose to stay on the page shown while a load of it waited on the page's
    // leave-page question. Stops, and where the engine goes on reporting the dropped load (its
    // address, loading), the page reports the page shown, not loading, until the next load.
    virtual void keepShownPage() { stop(); }

    // Through the delegate when there is one (its destinations, nearest first), else the
    // page's own list. None when there is nowhere to go.
    virtual std::optional<NavigationHandle> goBack() = 0;
    virtual std::optional<NavigationHandle> goForward() = 0;
    // The page's own list, or, with a delegate, an opener trail or return item as well.
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual BackForwardList backForwardList() const = 0;
    // Goes to an entry of this page's own list, the current one included (which loads it
    // again); none when the entry is not in the list.
    virtual std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef& item) = 0;

    // None before anything loaded.
    virtual std::shared_ptr<SessionState> sessionState() const = 0;
    // Puts a saved list into the page without loading anything.
    virtual void setSessionState(const SessionState& state) = 0;
    // Puts a saved list into the page and loads its current entry; none when the list has
    // no current entry.
    virtual std::optional<NavigationHandle> restoreSessionState(const SessionState& state) = 0;

    virtual std::string title() const = 0;
    // The committed address, or the address being loaded; empty before the first load.
    virtual std::string address() const = 0;
    // 0 to 1 while loading.
    virtual double progress() const = 0;
    virtual bool isLoading() const = 0;
    // Every part of the page came over a verified secure connection.
    virtual bool hasOnlySecureContent() const = 0;
    virtual bool isInElementFullscreen() const = 0;
    // The colour the page declares for its surroundings, if any.
    virtual std::optional<RgbaColor> themeColor() const = 0;
    virtual std::optional<RgbaColor> underPageBackgroundColor() const = 0;

    // Runs `script` in the main frame, as the user's gesture.
    virtual void evaluateScript(const std::string& script, ScriptWorld world, ScriptCallback done) = 0;
    // Runs `script` in the main frame where it needs nothing of the user's gesture: one that reads
    // the page, or pauses its media. Its value reaches the browser without a JavaScript engine of
    // the browser's own process.
    virtual void evaluateScriptWithoutGesture(const std::string& script, ScriptWorld world,
                                              ScriptCallback done) {
        evaluateScript(script, world, std::move(done));
    }
    // The main document's bytes as the engine keeps them (a PDF tab's own file), none when it keeps
    // none or they pass `limit`.
    virtual void mainDocumentData(std::size_t limit, std::function<void(std::optional<std::string>)> done) {
        (void)limit;
        done(std::nullopt);
    }
    // The page as the engine prints it, as PDF bytes, for a document whose own bytes it doesn't
    // keep; none and the engine's error text when it can't, or when the PDF passes `limit`.
    virtual void printedDocumentData(std::size_t limit,
                                     std::function<void(std::optional<std::string>, std::string)> done) {
        (void)limit;
        done(std::nullopt, "this page can’t be printed here.");
    }
    // Runs `body` as an async function with `arguments` (a JSON object) as its named parameters.
    virtual void callAsyncScript(const std::string& body, const JsonValue& arguments, ScriptWorld world,
                                 ScriptCallback done) = 0;
    // Runs `script` in the browser's world of the frame `frameID` (from a message or a form);
    // the answer names the frame as it is when the script runs, so the caller can check its
    // origin before it trusts the result.
    virtual void evaluateScriptInFrame(std::uint64_t frameID, const std::string& script,
                                       FrameScriptCallback done) = 0;

    // Scripts for every document the page loads from now on.
    virtual void addUserScript(const UserScript& script) = 0;
    // Takes every script out, the extensions' as well.
    virtual void removeAllUserScripts() = 0;
    // Puts the profile's extensions' content and user scripts in again, after the browser's own.
    virtual void addExtensionUserScripts() {}
    // Messages named `name` from the browser's scripts go to `handler` (one handler a name,
    // the last one given); messages without a handler are dropped.
    virtual void addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) = 0;
    virtual void removeScriptMessageHandler(const std::string& name) = 0;
    // Content rules for the loads the page makes from now on; a list the page already has, or
    // one it never had, changes nothing.
    virtual void addContentRuleList(const ContentRuleListRef& list) = 0;
    virtual void removeContentRuleList(const ContentRuleListRef& list) = 0;

    // None while the engine's own agent is used.
    virtual std::optional<std::string> customUserAgent() const = 0;
    virtual void setCustomUserAgent(const std::optional<std::string>& agent) = 0;
    virtual double pageZoom() const = 0;
    virtual void setPageZoom(double zoom) = 0;
    virtual void setJavaScriptCanOpenWindowsAutomatically(bool allowed) = 0;
    virtual void setDeveloperExtrasEnabled(bool enabled) = 0;

    // A picture of the page's top `width` × `height` points of what shows, scaled to
    // `snapshotWidth` points wide; none when the engine could not take it.
    virtual void takeSnapshot(double /*width*/, double /*height*/, int /*snapshotWidth*/,
                              std::function<void(std::shared_ptr<const PageSnapshot>)> done) {
        done(nullptr);
    }
    // The page's view is in a window, and its size in points.
    virtual bool isInWindow() const { return false; }
    virtual double viewWidth() const { return 0; }
    virtual double viewHeight() const { return 0; }
    // The page is using the camera or the microphone.
    virtual bool isCapturingMedia() const { return false; }
    // What the page does with one device: nothing, capturing, or holding it muted. Setting it
    // mutes or resumes a capture the page holds, never starts one; `done` runs once the page
    // reports the new state (at once when there is nothing to change).
    enum class CaptureState { none, active, muted };
    enum class CaptureDevice { camera, microphone };
    virtual CaptureState captureState(CaptureDevice) const { return CaptureState::none; }
    virtual void setCaptureState(CaptureDevice, CaptureState, std::function<void()> done) {
        if (done) done();
    }
    // The page's inspector shows in a window.
    virtual bool isInspectorShown() const { return false; }

    // The page's scheduling while hidden, and its preference for rendering near 60 frames a
    // second (what a new page has, and what it has now).
    virtual InactiveSchedulingPolicy inactiveSchedulingPolicy() const { return InactiveSchedulingPolicy::throttle; }
    virtual void setInactiveSchedulingPolicy(InactiveSchedulingPolicy) {}
    virtual bool prefersNear60FPSByDefault() const { return false; }
    virtual bool prefersNear60FPS() const { return false; }
    virtual void setPrefersNear60FPS(bool) {}

    // Pauses every media element of the page without waiting.
    virtual void pauseAllMedia() = 0;
    // Asks the page whether it may close (it may ask the user to stay); `closeRequested`
    // fires when it agrees.
    virtual void tryClose() = 0;
    // Ends the page's content process; reported through `webProcessTerminated`.
    virtual void terminateWebProcess() = 0;

    // Searches the page's text, highlights the matches and selects the next (or previous) one,
    // wrapping around; the answer comes through `findAnswered`. A page that can't search never
    // answers.
    virtual void find(const FindRequest&) {}
    // Removes the highlighting of the last search.
    virtual void hideFindResults() {}
    // Writes the page with its resources into one file at `path`; `done` gets the error text, or
    // none once the file is written.
    virtual void saveArchive(const std::string& /*path*/,
                             std::function<void(std::optional<std::string> error)> done) {
        done(std::string("This page can’t be saved as an archive."));
    }
    sigc::signal<void(const FindAnswer&)>& findAnswered() { return findAnswered_; }

    // Downloads `address` with the page's session (its cookies; `userAgent`, else the page's own
    // agent); `started` gets the transfer, on a later turn of the main loop, or none when the page
    // can't download.
    virtual void startDownload(const std::string& /*address*/,
                               const std::optional<std::string>& /*userAgent*/,
                               std::function<void(std::shared_ptr<DownloadTransfer>)> started) {
        started(nullptr);
    }
    // Resumes a stopped transfer from what its stop kept (`resumeData`), with the page's
    // session; `started` as above.
    virtual void resumeDownload(const Bytes& /*resumeData*/,
                                std::function<void(std::shared_ptr<DownloadTransfer>)> started) {
        started(nullptr);
    }

    // The main frame's title and address; a sub-frame changes neither.
    sigc::signal<void()>& titleChanged() { return titleChanged_; }
    sigc::signal<void()>& addressChanged() { return addressChanged_; }
    sigc::signal<void()>& loadingChanged() { return loadingChanged_; }
    sigc::signal<void()>& progressChanged() { return progressChanged_; }
    sigc::signal<void()>& backForwardChanged() { return backForwardChanged_; }
    sigc::signal<void()>& secureChanged() { return secureChanged_; }
    sigc::signal<void()>& fullscreenChanged() { return fullscreenChanged_; }
    sigc::signal<void()>& colorChanged() { return colorChanged_; }
    // The page started, muted, resumed or stopped using the camera or the microphone.
    sigc::signal<void()>& captureChanged() { return captureChanged_; }

    // Main-frame navigation events, in the order start, (redirect), commit, finish; or start
    // and a failure, before or after the commit.
    sigc::signal<void(NavigationHandle)>& navigationStarted() { return navigationStarted_; }
    sigc::signal<void(NavigationHandle)>& navigationCommitted() { return navigationCommitted_; }
    sigc::signal<void(NavigationHandle)>& navigationFinished() { return navigationFinished_; }
    sigc::signal<void(NavigationHandle, const NavigationError&)>& navigationFailed() {
        return navigationFailed_;
    }
    sigc::signal<void()>& webProcessTerminated() { return webProcessTerminated_; }
    sigc::signal<void()>& closeRequested() { return closeRequested_; }
    // A frame of the page submits a form.
    sigc::signal<void(const FormSubmission&)>& formSubmitted() { return formSubmitted_; }

protected:
    sigc::signal<void()> titleChanged_;
    sigc::signal<void()> addressChanged_;
    sigc::signal<void()> loadingChanged_;
    sigc::signal<void()> progressChanged_;
    sigc::signal<void()> backForwardChanged_;
    sigc::signal<void()> secureChanged_;
    sigc::signal<void()> fullscreenChanged_;
    sigc::signal<void()> colorChanged_;
    sigc::signal<void()> captureChanged_;
    sigc::signal<void(NavigationHandle)> navigationStarted_;
    sigc::signal<void(NavigationHandle)> navigationCommitted_;
    sigc::signal<void(NavigationHandle)> navigationFinished_;
    sigc::signal<void(NavigationHandle, const NavigationError&)> navigationFailed_;
    sigc::signal<void()> webProcessTerminated_;
    sigc::signal<void()> closeRequested_;
    sigc::signal<void(const FormSubmission&)> formSubmitted_;
    sigc::signal<void(const FindAnswer&)> findAnswered_;
};

struct WebPageConfiguration {
    std::shared_ptr<WebsiteDataStore> dataStore;
    // The page that asked for this one: the new page shares its web process and data, so that
    // the two know each other (`window.opener`). Its data store wins over `dataStore`.
    std::weak_ptr<WebPage> relatedPage;
    // A session of the page's own that keeps nothing (no cookies, cache or storage) past it;
    // `dataStore` is then unused.
    bool ephemeralData = false;
    // The documents' own scripts run from the start; the browser's always do.
    bool allowsContentJavaScript = true;
};

// Makes the pages of tabs.
class WebPageFactory {
public:
    virtual ~WebPageFactory() = default;
    virtual std::unique_ptr<WebPage> makePage(const WebPageConfiguration& configuration) = 0;
};

}  // namespace mirl
