/*
 * Answers navigation requests purely from the action and the context it is given, changing nothing
 * itself. Both decision functions start from a refusal and return it untouched when the page is
 * not the tab's or the action has no address. After that they resolve the target, read its scheme
 * and apply their rules in order, where the first match returns.
 */
#include "core/tabs/NavigationPolicy.h"

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

bool isInTabScheme(const std::string& scheme) {
    return scheme == "https" || scheme == "http" || scheme == "webkit-extension" || scheme == "about" ||
           scheme == "blob";
}

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

std::string targetOf(const NavigationAction& action) {
    // Dereferences the optional, so callers must have checked that the address is present.
    return action.address->empty() ? "about:blank" : *action.address;
}

std::string schemeOf(const std::optional<Url>& url) {
    // Lowercased because the scheme tests compare exactly. An unparsable address and one without a
    // scheme both give an empty string, which no scheme test accepts.
    return url && url->scheme() ? asciiLowercased(*url->scheme()) : "";
}

// A missing method counts as GET.
bool isGet(const NavigationAction& action) { return action.method.value_or("GET") == "GET"; }

}  // namespace

bool isWebAddress(const Url& url) { return isWebScheme(url.scheme() ? asciiLowercased(*url.scheme()) : ""); }

NavigationDecision decideNavigation(const NavigationAction& action, const NavigationContext& context) {
    NavigationDecision decision;
    if (!context.ownsPage || !action.address) return decision;
    decision.target = targetOf(action);
    std::string scheme = schemeOf(Url::parse(decision.target));

    if (!isInTabScheme(scheme)) {
        // Local files and inline documents are not another application's business, whichever
        // frame asks for them; neither is an address without a scheme.
        bool local = scheme == "file" || scheme == "data";
        // The policy is still cancel here: a mailto address is refused and handed on, while a file
        // address is refused with no follow-up.
        if (!scheme.empty() && !local) decision.followUp = NavigationDecision::FollowUp::openExternally;
        return decision;
    }

    LinkDisposition disposition = linkDisposition(action.modifiers);
    // A modified click that is a download or not a GET falls through and is handled in place, as
    // reopening by address alone would lose the request's method.
    if (action.type == NavigationType::linkActivated && disposition != LinkDisposition::inPlace &&
        isWebScheme(scheme) && !action.shouldPerformDownload && isGet(action) && context.hasWindow) {
        // The policy stays cancel, so the target does not load in this page as well.
        decision.followUp = NavigationDecision::FollowUp::openLink;
        decision.disposition = disposition;
        return decision;
    }
    decision.policy = action.shouldPerformDownload ? NavigationPolicy::download : NavigationPolicy::allow;
    return decision;
}

MainFrameDecision decideMainFrameNavigation(const NavigationAction& action,
                                            const NavigationContext& context) {
    MainFrameDecision decision;
    if (!context.ownsPage || !action.address) return decision;
    decision.target = targetOf(action);
    auto url = Url::parse(decision.target);
    std::string scheme = schemeOf(url);

    if (action.type == NavigationType::linkActivated && context.hasWindow && context.linkTabGroups &&
        isGet(action) && isWebScheme(scheme)) {
        decision.opensTab = true;
        return decision;
    }

    decision.policy = NavigationPolicy::allow;
    // Type other matches neither branch and leaves the value unset, so the tab keeps the one it
    // had.
    if (action.type == NavigationType::reload)
        decision.reloadRequested = true;
    else if (action.type != NavigationType::other)
        decision.reloadRequested = false;
    // Moving within history, reloading or loading the address already shown keeps the way forward;
    // only a move to a different address can drop it.
    decision.leavesOpenerReturnPath = !context.restoringOpenerHistory && context.hasOpenerReturnTrail &&
                                      action.type != NavigationType::backForward &&
                                      action.type != NavigationType::reload &&
                                      context.pageAddress != decision.target;
    decision.sleepEligible = isGet(action) && isWebScheme(scheme);
    std::optional<std::string> targetOrigin = url ? secureOrigin(*url) : std::nullopt;
    // Compares two optionals: none on both sides counts as equal, while a pending origin against a
    // target without one counts as different. The flag is also set when nothing is pending but the
    // target has an origin.
    decision.clearsPendingLogin = context.pendingLoginOrigin != targetOrigin;
    return decision;
}

}  // namespace mirl
