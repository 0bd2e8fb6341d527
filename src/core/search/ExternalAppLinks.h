#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/ExternalAppLinkPreference.h"
#include "core/model/Profile.h"

namespace mirl {

// Links whose scheme the browser does not show itself, handed to another application: the
// policy that decides, the gate a request must pass and the question asked before opening.

using ExternalAppLinkPreferences = std::map<std::string, ExternalAppLinkPreference>;

// The choice in effect for an application key in a profile: a private profile reads its own
// choices first, a regular one the app-wide choices first.
std::optional<ExternalAppLinkPreference> externalAppLinkPreference(const std::string& appKey, const Profile& profile,
                                                                   const BrowserPreferences& preferences);
// Every remembered application as a profile sees them.
ExternalAppLinkPreferences externalAppLinkPreferences(const Profile& profile, const BrowserPreferences& preferences);
// Always ask, allow or block: an app-wide block wins outright, then block, ask and allow in
// that order from the site's and the application's choices; nothing chosen asks.
ExternalAppLinkPolicy effectiveExternalAppLinkPolicy(const std::optional<std::string>& appKey,
                                                     const std::optional<std::string>& siteKey, const Profile& profile,
                                                     const BrowserPreferences& preferences);
// Stores a choice: in a private profile, else app-wide.
void setExternalAppLinkPreference(const ExternalAppLinkPreference& preference, const std::string& appKey,
                                  Profile& profile, BrowserPreferences& preferences);

// An application that can open a link.
struct ExternalApplication {
    // The desktop-file id without ".desktop".
    std::string id;
    std::string name;
    // The desktop file.
    std::string path;
    bool operator==(const ExternalApplication&) const = default;
};

// "bundle:" and the desktop-file id; "path:" and the file when there is no id.
std::string externalAppKey(const ExternalApplication& application);
// This browser's own desktop-file id.
inline constexpr std::string_view browserApplicationID = "app.quorvel.mirl";

// The question before opening, or the notice that nothing can open the link.
struct ExternalAppLinkAlert {
    std::string message;
    std::string informativeText;
    // The check box that remembers the choice; none for the notice.
    std::optional<std::string> suppressionTitle;
    std::vector<std::string> buttons;
    bool operator==(const ExternalAppLinkAlert&) const = default;
};
ExternalAppLinkAlert externalAppLinkAlert(const std::optional<std::string>& applicationName,
                                          const std::optional<std::string>& siteKey, const std::string& scheme,
                                          bool privateProfile);
// The window's error when opening failed.
std::string externalAppOpenFailure(const std::string& applicationName);

// The schemes the browser never hands to another application.
bool isBrowserOwnScheme(const std::string& lowercasedScheme);

// What the tab's window knows when a request arrives.
struct ExternalLinkTabFacts {
    bool disposed = false;
    // The window state and the coordinator still exist.
    bool hasWindow = true;
    // The window shows the tab's profile.
    bool windowShowsTabProfile = true;
    // The tab is the selected one or in the window's active split.
    bool shown = true;
    bool windowVisible = true;
    // The web view's address, else the tab's.
    std::optional<Url> pageAddress;
    Uuid navigationID;
    bool privateProfile = false;
};

// A link request from a page. `mainFrame` comes from the web process; unknown counts as a
// sub-frame.
struct ExternalLinkRequest {
    std::string link;
    std::optional<Url> source;
    bool userInitiated = false;
    std::optional<bool> mainFrame;
};

// The tab's window as the links object uses it.
class ExternalAppLinkWindow {
public:
    virtual ~ExternalAppLinkWindow() = default;
    virtual ExternalLinkTabFacts facts() const = 0;
    virtual ExternalAppLinkPolicy effectivePolicy(const std::optional<std::string>& appKey,
                                                  const std::optional<std::string>& siteKey) const = 0;
    virtual std::optional<ExternalAppLinkPreference> preference(const std::string& appKey) const = 0;
    virtual void setPreference(const ExternalAppLinkPreference& preference, const std::string& appKey) = 0;
    // Queues the question on the window; `answer` gets whether to open and whether the check
    // box was ticked. `cancelled` runs when the window drops the question unasked.
    virtual void presentAlert(const ExternalAppLinkAlert& alert,
                              std::function<bool()> stillCurrent,
                              std::function<void(bool open, bool remember)> answer) = 0;
    virtual void setError(const std::string& text) = 0;
};

// The desktop's applications: which opens a link, and opening it.
class ExternalApplications {
public:
    virtual ~ExternalApplications() = default;
    virtual std::optional<ExternalApplication> applicationFor(const std::string& link) const = 0;
    // `done` gets an error text or none, on the main thread.
    virtual void open(const std::string& link, const ExternalApplication& application,
                      std::function<void(std::optional<std::string> error)> done) = 0;
};

// One tab's links to other applications. Main thread.
class ExternalAppLinks {
public:
    ExternalAppLinks(ExternalApplications& applications, ExternalAppLinkWindow& window)
        : applications_(applications), window_(window) {}

    struct AutomaticRequest {
        Uuid navigation;
        std::string scheme;
        bool operator==(const AutomaticRequest&) const = default;
    };

    // Decides a request: nothing, open at once, or ask first.
    void decide(const ExternalLinkRequest& request);

    bool pending() const { return pending_; }
    const std::optional<AutomaticRequest>& lastAutomaticRequest() const { return lastAutomaticRequest_; }

private:
    ExternalApplications& applications_;
    ExternalAppLinkWindow& window_;
    bool pending_ = false;
    std::optional<AutomaticRequest> lastAutomaticRequest_;
    Lifetime<ExternalAppLinks> lifetime_{this};

public:
    ~ExternalAppLinks() { lifetime_.end(); }
};

}  // namespace mirl
