#include "core/sidebar/HoverCardText.h"

#include "core/base/Text.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

std::string hoverCardTitle(std::string_view title) {
    const auto lower = asciiLowercased(title.substr(0, 8));
    for (std::string_view scheme : {"https://", "http://"})
        if (lower.starts_with(scheme)) return std::string(title.substr(scheme.size()));
    return std::string(title);
}

std::string hoverCardAddress(const BrowserTab& tab) {
    const auto& url = tab.url.get();
    if (url && url->host() && !url->host()->empty()) return *url->host();
    return address(tab.page.get());
}

std::string groupCountLine(std::size_t pages, bool pinned) {
    return std::to_string(pages) + " tabs" + (pinned ? " · pinned group" : "");
}

bool isPinBacked(const BrowserTab& tab, const Profile& profile) {
    if (tab.pinned.get()) return true;
    if (!tab.groupID || !profile.pinnedGroups) return false;
    for (const auto& group : *profile.pinnedGroups)
        if (group.id == *tab.groupID) return true;
    return false;
}

}  // namespace mirl
