#pragma once

#include <optional>
#include <string>

#include "core/web/LinkDisposition.h"
#include "core/web/PageNavigation.h"

namespace mirl {

class Url;

// What the tab knows when its page asks whether a navigation may go ahead.
struct NavigationContext {
    // The asking page is the tab's current one and the tab shows a web page.
    bool ownsPage = true;
    // The tab still belongs to a window.
    bool hasWindow = true;
    // Plain link clicks in the main frame open a selected tab (the preference).
    bool linkTabGroups = false;
    // The address the page shows now.
    std::optional<std::string> pageAddress;
    bool restoringOpenerHistory = false;
    bool hasOpenerReturnTrail = false;
    // The origin of a user name kept from the first step of a login.
    std::optional<std::string> pendingLoginOrigin;
};

struct NavigationDecision {
    NavigationPolicy policy = NavigationPolicy::cancel;

    enum class FollowUp {
        none,
        // Hand the target to the links that open other applications.
        openExternally,
        // Open the target through the window with `disposition`, the tab as opener.
        openLink,
    };
    FollowUp followUp = FollowUp::none;
    LinkDisposition disposition = LinkDisposition::inPlace;

    // The address the navigation goes to ("about:blank" for a request with an empty one).
    std::string target;
};

// The policy of any navigation of the tab's page, whichever frame it loads in (the engine does
// not say), first matching rule first: a page that is not the tab's is refused; schemes a tab
// does not load go to other applications (file and data addresses, which frames ask for, never
// do); modified link clicks open elsewhere; downloads download; the rest loads. Nothing here
// belongs to the main frame's document.
NavigationDecision decideNavigation(const NavigationAction& action, const NavigationContext& context);

// The address is on the web: its scheme is "http" or "https", in any case.
bool isWebAddress(const Url& url);

// What the main frame's own navigation does to the tab, decided when the main frame is about
// to show it: with `linkTabGroups`, a plain link click opens a selected tab instead; otherwise
// the navigation goes on and brings the tab's bookkeeping up to date.
struct MainFrameDecision {
    NavigationPolicy policy = NavigationPolicy::cancel;
    // Open the target through the window in a selected tab, the tab as opener.
    bool opensTab = false;
    // The address the main frame loads ("about:blank" for an empty one).
    std::string target;

    // The rest applies to an allowed navigation.
    // None leaves the tab's value as it is.
    std::optional<bool> reloadRequested;
    // The way forward to the tab's own pages is dropped.
    bool leavesOpenerReturnPath = false;
    // The page may be unloaded while the tab sleeps.
    bool sleepEligible = false;
    // A kept login user name belongs to another origin.
    bool clearsPendingLogin = false;
};

MainFrameDecision decideMainFrameNavigation(const NavigationAction& action, const NavigationContext& context);

}  // namespace mirl
