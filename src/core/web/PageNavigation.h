#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/web/FrameInfo.h"

namespace mirl {

// Identifies one main-frame navigation of a page from its start to its end; each page
// counts its own. Zero is no navigation.
using NavigationHandle = std::uint64_t;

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

// A page's whole back/forward list with its current entry, kept opaque: handed back to a
// page unchanged to restore it.
class SessionState {
public:
    virtual ~SessionState() = default;
};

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

// A form a frame submits, known before the submission leaves the page.
struct FormSubmission {
    // The frame of the form.
    FrameInfo frame;
    // The frame that loads the answer.
    std::uint64_t targetFrameID = 0;
    bool targetIsMainFrame = false;
};

// A page's loads and its back/forward list.
class PageNavigation {
public:
    virtual ~PageNavigation() = default;

    // Loads an address with the default cache policy and a 60 second timeout.
    virtual NavigationHandle load(const std::string& address) = 0;
    // Shows `html` as the document of `baseAddress`, which its relative links resolve against.
    virtual NavigationHandle loadHTML(const std::string& /*html*/, const std::string& /*baseAddress*/) {
        return 0;
    }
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
};

}  // namespace mirl
