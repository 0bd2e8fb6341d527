/*
 * Builds hover card lines, falling back to the page's own address when the url is absent or its
 * host is missing or empty.
 */
#include "core/sidebar/HoverCardText.h"

#include "core/base/Text.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

std::string hoverCardAddress(const BrowserTab& tab) {
    const auto& url = tab.url.get();
    if (url && url->host() && !url->host()->empty()) return *url->host();
    return address(tab.page.get());
}

std::string groupCountLine(std::size_t pages, bool pinned) {
    return std::to_string(pages) + " tabs" + (pinned ? " · pinned group" : "");
}

}  // namespace mirl
