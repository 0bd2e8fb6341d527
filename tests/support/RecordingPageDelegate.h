/*
 * Navigations land in one of two logs, depending on which decision method was asked, and the
 * replies come from public fields that a test can set. The lookups scan those logs by exact
 * address. Nothing here empties a log, so entries from earlier loads still match later lookups.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/web/WebPage.h"

namespace mirl::test {

// A page's delegate that records what the page asks and answers with fixed policies and
// preferences.
class RecordingPageDelegate final : public WebPageDelegate {
public:
    NavigationPolicy decideNavigationPolicy(const NavigationAction& action) override {
        actions.push_back(action);
        return policy;
    }
    NavigationPolicy decideMainFrameNavigation(const NavigationAction& action,
                                               WebpagePreferences& preferences) override {
        mainFrameActions.push_back(action);
        // Set whatever the policy is, so a refused navigation has its preferences changed too.
        preferences.allowsContentJavaScript = javaScript;
        return mainFramePolicy;
    }
    std::vector<HistoryItemRef> historyItems(bool) override { return {}; }
    std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef&) override { return std::nullopt; }
    bool hasOpenerTrail() const override { return openerTrail; }
    bool hasOpenerReturnItem() const override { return false; }
    void pointerLeftPage() override {}
    void pageFocused() override {}
    // Records every new window the page asks for and refuses it.
    WebPage* createPage(const NavigationAction& action) override {
        newWindows.push_back(action);
        return nullptr;
    }

    // The first navigation asked about for `address`.
    std::optional<NavigationAction> actionFor(const std::string& address) const {
        // Reads only the log of decideNavigationPolicy; an address seen just by
        // decideMainFrameNavigation gives no result.
        for (const auto& action : actions)
            if (action.address == address) return action;
        return std::nullopt;
    }
    bool mainFrameAsked(const std::string& address) const {
        for (const auto& action : mainFrameActions)
            if (action.address == address) return true;
        return false;
    }

    std::vector<NavigationAction> actions;
    std::vector<NavigationAction> mainFrameActions;
    std::vector<NavigationAction> newWindows;
    // Both policies are read at each call, so a change takes effect from the next decision on.
    NavigationPolicy policy = NavigationPolicy::allow;
    NavigationPolicy mainFramePolicy = NavigationPolicy::allow;
    bool javaScript = true;
    bool openerTrail = false;
};

}  // namespace mirl::test
