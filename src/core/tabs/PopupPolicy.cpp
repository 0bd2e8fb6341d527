/*
 * Decides what becomes of a page's request for a new window and of its request to close itself. A
 * new-window request starts as refused and is upgraded only when the address's scheme and the way
 * it was asked for permit it. Both decisions depend on their request alone and change nothing, so
 * the caller carries out the answer.
 */
#include "core/tabs/PopupPolicy.h"

#include "core/base/Text.h"

namespace mirl {

namespace {

std::string schemeOf(const std::string& address) {
    auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        char c = address[i];
        bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                     (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!valid) return {};
    }
    return asciiLowercased(address.substr(0, colon));
}

bool neverExternal(const std::string& scheme) {
    return scheme == "file" || scheme == "data" || scheme == "javascript" || scheme == "about";
}

}  // namespace

bool opensInBrowser(const std::string& scheme) {
    std::string lower = asciiLowercased(scheme);
    return lower == "https" || lower == "http" || lower == "webkit-extension" || lower == "about" ||
           lower == "blob";
}

NewWindowDecision decideNewWindow(const NewWindowRequest& request) {
    NewWindowDecision decision;
    if (request.hasTargetFrame || !request.hasWindow) return decision;
    bool hasAddress = request.address && !request.address->empty();
    bool fromContextMenu = false;
    if (request.contextMenuWindowURL) {
        // Set even when the addresses differ, and kept through every later return, so a remembered
        // link counts for one request only and can't match a later one.
        decision.consumeContextMenuURL = true;
        fromContextMenu = hasAddress && *request.contextMenuWindowURL == *request.address;
    }
    // A blank window has no scheme to check and goes straight to the choice between pop-up, tab
    // and refusal.
    if (hasAddress) {
        std::string scheme = schemeOf(*request.address);
        if (!opensInBrowser(scheme)) {
            // An address without a scheme, or one of the browser's local kinds, opens nowhere.
            if (scheme.empty() || neverExternal(scheme)) return decision;
            if (request.userInitiated || request.fromMainFrame || fromContextMenu)
                decision.answer = NewWindowAnswer::openExternally;
            return decision;
        }
    }
    // Tested before the user's click, so a request that is both opens a pop-up window and not a
    // tab.
    if (fromContextMenu) {
        decision.answer = NewWindowAnswer::openPopupWindow;
    } else if (request.userInitiated || request.automaticPopupsAllowed) {
        decision.answer = NewWindowAnswer::openTab;
    }
    return decision;
}

PageCloseAnswer decidePageClose(const PageCloseRequest& request) {
    if (!request.samePage || !request.showsWebPage || !request.hasWindow) return PageCloseAnswer::ignore;
    // A pop-up window goes with its only tab. With two tabs, or while a return to the opener is
    // pending, just the tab closes.
    if (request.popupWindow && request.tabsInWindow == 1 && !request.pendingOpenerReturn)
        return PageCloseAnswer::closeWindow;
    return PageCloseAnswer::closeTab;
}

}  // namespace mirl
