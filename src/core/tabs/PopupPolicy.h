#pragma once

#include <optional>
#include <string>

namespace mirl {

// A page's request for a new browsing context (a link to a new window, `window.open`, the
// context menu's open-in-new-window command).
struct NewWindowRequest {
    // The request names an existing frame to load into.
    bool hasTargetFrame = false;
    bool hasWindow = true;
    // The address to load; none or empty for a blank window.
    std::optional<std::string> address;
    // The link the context menu's open-in-new-window command set just before, if any.
    std::optional<std::string> contextMenuWindowURL;
    bool userInitiated = false;
    // The request came from the page's main frame, as the browser knows it (false when unknown).
    bool fromMainFrame = false;
    // The site lets its pages open windows on their own.
    bool automaticPopupsAllowed = false;
};

enum class NewWindowAnswer { refuse, openExternally, openPopupWindow, openTab };

struct NewWindowDecision {
    NewWindowAnswer answer = NewWindowAnswer::refuse;
    // The context menu's link was used up by this request.
    bool consumeContextMenuURL = false;
};

// Schemes that open in the browser: https, http, webkit-extension, about and blob.
bool opensInBrowser(const std::string& scheme);

// A tab for a user's click or an allowed site, a pop-up window for the context menu's command,
// another application for a real external scheme asked for by the user or the main frame;
// anything else is refused (blocked). Local and script addresses (file:, data:, javascript:)
// never go to another application.
NewWindowDecision decideNewWindow(const NewWindowRequest& request);

// What a page's request to close itself does.
enum class PageCloseAnswer { ignore, closeWindow, closeTab };
struct PageCloseRequest {
    bool samePage = false;
    bool showsWebPage = false;
    bool hasWindow = false;
    bool popupWindow = false;
    std::size_t tabsInWindow = 0;
    bool pendingOpenerReturn = false;
};
PageCloseAnswer decidePageClose(const PageCloseRequest& request);

}  // namespace mirl
