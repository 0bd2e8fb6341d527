/*
 * Names the page a tab shows as a TabChatTarget, then tells from the same four values whether a
 * tab still shows it.
 */
#include "core/ai/tab/TabChatTargets.h"

#include "core/tabs/BrowserTab.h"

namespace mirl {

std::optional<TabChatTarget> tabChatTarget(const BrowserTab& tab) {
    if (tab.page.get() != BrowserPage::web || tab.isDisposed.get() || !tab.url.get()) return std::nullopt;
    const std::string& address = tab.url.get()->absoluteString();
    if (!address.starts_with("http://") && !address.starts_with("https://")) return std::nullopt;
    return TabChatTarget{tab.id, tab.profileID, tab.currentNavigation.id, address};
}

bool tabChatTargetMatches(const TabChatTarget& target, const BrowserTab& tab) {
    if (tab.isDisposed.get()) return false;
    // The address is compared beside the navigation id, so an address that changed within one
    // navigation also ends the match.
    return tab.id == target.tabID && tab.profileID == target.profileID &&
           tab.currentNavigation.id == target.navigationID && tab.url.get() &&
           tab.url.get()->absoluteString() == target.url;
}

}  // namespace mirl
