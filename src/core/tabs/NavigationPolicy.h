#pragma once

#include <optional>
#include <string>

#include "core/tabs/LinkDisposition.h"
#include "core/web/WebPage.h"

namespace mirl {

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

    // The rest applies to an allowed main-frame navigation only, which brings the tab's
    // bookkeeping up to date before the page loads.
    bool mainFrame = false;
    // None leaves the tab's value as it is.
    std::optional<bool> reloadRequested;
    // The way forward to the tab's own pages is dropped.
    bool leavesOpenerReturnPath = false;
    // The page may be unloaded while the tab sleeps.
    bool sleepEligible = false;
    // A kept login user name belongs to another origin.
    bool clearsPendingLogin = false;
};

// The policy of one navigation, first matching rule first: a page that is not the tab's is
// refused; schemes a tab does not load go to other applications (a sub-frame's file and data
// addresses never do); modified link clicks and, with `linkTabGroups`, plain main-frame link
// clicks open elsewhere; downloads download; sub-frames and new windows load; a main-frame
// navigation loads after its bookkeeping.
NavigationDecision decideNavigation(const NavigationAction& action, const NavigationContext& context);

}  // namespace mirl
