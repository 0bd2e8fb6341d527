#include "core/tabs/NavigationPolicy.h"

#include "core/omnibar/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/Url.h"

namespace mirl {

namespace {

bool isInTabScheme(const std::string& scheme) {
    return scheme == "https" || scheme == "http" || scheme == "webkit-extension" || scheme == "about" ||
           scheme == "blob";
}

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

NavigationDecision decideNavigation(const NavigationAction& action, const NavigationContext& context) {
    NavigationDecision decision;
    if (!context.ownsPage || !action.address) return decision;
    decision.target = action.address->empty() ? "about:blank" : *action.address;
    auto url = Url::parse(decision.target);
    std::string scheme = url && url->scheme() ? asciiLowercased(*url->scheme()) : "";

    if (!isInTabScheme(scheme)) {
        // Local files and inline documents that a frame asks for are not another
        // application's business; neither is an address without a scheme.
        bool local = scheme == "file" || scheme == "data";
        if (!scheme.empty() && !(local && action.target != NavigationTarget::mainFrame))
            decision.followUp = NavigationDecision::FollowUp::openExternally;
        return decision;
    }

    bool isGet = action.method.value_or("GET") == "GET";
    bool link = action.type == NavigationType::linkActivated;
    LinkDisposition disposition = linkDisposition(action.modifiers);
    if (link && disposition != LinkDisposition::inPlace && isWebScheme(scheme) &&
        !action.shouldPerformDownload && isGet && context.hasWindow) {
        decision.followUp = NavigationDecision::FollowUp::openLink;
        decision.disposition = disposition;
        return decision;
    }
    if (link && action.target == NavigationTarget::mainFrame && context.hasWindow && context.linkTabGroups &&
        !action.shouldPerformDownload && isGet && isWebScheme(scheme)) {
        decision.followUp = NavigationDecision::FollowUp::openLink;
        decision.disposition = LinkDisposition::foregroundTab;
        return decision;
    }
    if (action.shouldPerformDownload) {
        decision.policy = NavigationPolicy::download;
        return decision;
    }
    decision.policy = NavigationPolicy::allow;
    if (action.target != NavigationTarget::mainFrame) return decision;

    decision.mainFrame = true;
    if (action.type == NavigationType::reload)
        decision.reloadRequested = true;
    else if (action.type != NavigationType::other)
        decision.reloadRequested = false;
    decision.leavesOpenerReturnPath = !context.restoringOpenerHistory && context.hasOpenerReturnTrail &&
                                      action.type != NavigationType::backForward &&
                                      action.type != NavigationType::reload &&
                                      context.pageAddress != decision.target;
    decision.sleepEligible = isGet && isWebScheme(scheme);
    std::optional<std::string> targetOrigin = url ? secureOrigin(*url) : std::nullopt;
    decision.clearsPendingLogin = context.pendingLoginOrigin != targetOrigin;
    return decision;
}

}  // namespace mirl
