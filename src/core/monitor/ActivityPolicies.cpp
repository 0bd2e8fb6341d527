/*
 * Works out from a description of the windows how web pages should be scheduled, and applies it to
 * a page. foregroundTabs() finds the tabs on screen, and its set is what holdsGameActivity()
 * searches; pageActivity() takes the same distinction as a flag. Only applyPageActivity() touches
 * a page; the other functions compute values and keep no state.
 */
#include "core/monitor/ActivityPolicies.h"

#include <algorithm>

namespace mirl {

namespace {

bool hasWebTab(const ActivityWindow& window, const Uuid& id) {
    return std::any_of(window.tabs.begin(), window.tabs.end(),
                       [&](const ActivityWindow::Tab& tab) { return tab.id == id && tab.showsWebPage; });
}

}  // namespace

std::set<Uuid> foregroundTabs(const std::vector<ActivityWindow>& windows) {
    std::set<Uuid> out;
    for (const auto& window : windows) {
        if (!window.shown) continue;
        const auto& split = window.split;
        // A split counts only while one of its halves is selected and both halves show web pages.
        // With tabs A and B split and C selected, only C can be in the foreground.
        bool splitShown = split && window.selectedTabID &&
                          (*window.selectedTabID == split->left || *window.selectedTabID == split->right) &&
                          hasWebTab(window, split->left) && hasWebTab(window, split->right);
        for (const auto& tab : window.tabs) {
            if (tab.disposed || !tab.showsWebPage) continue;
            if (window.selectedTabID == tab.id ||
                (splitShown && (tab.id == split->left || tab.id == split->right)))
                out.insert(tab.id);
        }
    }
    return out;
}

std::optional<Uuid> activityKeyWindow(const std::vector<ActivityWindow>& windows, bool applicationActive) {
    if (!applicationActive) return std::nullopt;
    for (const auto& window : windows)
        if (window.isKey) return window.id;
    return std::nullopt;
}

PageActivity pageActivity(bool foreground, const Uuid& windowID, const ActivityInputs& inputs) {
    PageActivity activity;
    if (foreground) {
        activity.policy = InactiveSchedulingPolicy::none;
        // Withheld only in the key window during game mode without system low power; low power
        // allows it again.
        activity.near60FPSAllowed =
            !(inputs.gameMode && inputs.keyWindow == windowID && !inputs.systemLowPower);
        return activity;
    }
    // Either game mode or the saver is enough to suspend a background page; with both off it is
    // throttled.
    activity.policy = inputs.gameMode || inputs.saverEnabled ? InactiveSchedulingPolicy::suspend
                                                             : InactiveSchedulingPolicy::throttle;
    return activity;
}

bool holdsGameActivity(const std::vector<ActivityWindow>& windows, const std::set<Uuid>& foreground,
                       const ActivityInputs& inputs) {
    // Without a key window nothing is held, and this check also makes the dereference below valid.
    if (!inputs.gameMode || !inputs.keyWindow) return false;
    for (const auto& window : windows)
        if (window.id == *inputs.keyWindow)
            return std::any_of(window.tabs.begin(), window.tabs.end(),
                               [&](const ActivityWindow::Tab& tab) { return foreground.count(tab.id) > 0; });
    return false;
}

void applyPageActivity(WebPage& page, const PageActivity& activity) {
    bool near60 = activity.near60FPSAllowed && page.prefersNear60FPSByDefault();
    // Each setter runs only when its value differs, so applying the same activity again leaves the
    // page alone.
    if (page.prefersNear60FPS() != near60) page.setPrefersNear60FPS(near60);
    if (page.inactiveSchedulingPolicy() != activity.policy) page.setInactiveSchedulingPolicy(activity.policy);
}

}  // namespace mirl
