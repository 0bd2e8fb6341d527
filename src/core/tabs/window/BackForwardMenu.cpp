/*
 * Builds the texts and entries of the back and forward buttons and carries out a choice made from
 * them. historyDestinations turns the selected tab's history into entries that hold the tab
 * weakly; goToDestination later takes one back and goes there only if that tab is alive and still
 * selected. goOneStep needs no entries and works straight from the first history item.
 */
#include "core/tabs/window/BackForwardMenu.h"

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/sites/FaviconProvider.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

constexpr std::size_t menuLimit = 30;

}  // namespace

HistoryButtonTexts historyButtonTexts(bool backward) {
    HistoryButtonTexts texts;
    texts.tooltip = backward ? "back (Ctrl+[) · hold for history" : "forward (Ctrl+]) · hold for history";
    texts.label = backward ? "back" : "forward";
    texts.menuTitle = backward ? "back history" : "forward history";
    texts.help = "Hold or right-click to choose a page from this tab’s history.";
    return texts;
}

std::vector<HistoryDestination> historyDestinations(const WindowContext& window,
                                                    const std::shared_ptr<BrowserTab>& selected,
                                                    bool backward) {
    const auto& tab = selected;
    if (!tab) return {};
    auto* icons = window.application.siteIcons();
    std::optional<Uuid> iconProfile;
    // Left unset for a regular profile; the icon lookup is told a profile only when the window's
    // selected one is private.
    if (window.selectedProfileRecord().privateMode) iconProfile = tab->profileID;
    std::vector<HistoryDestination> out;
    for (const auto& item : tab->historyItems(backward)) {
        // The limit counts entries kept, so a null history item is skipped without using up a
        // place.
        if (out.size() == menuLimit) break;
        if (!item) continue;
        HistoryDestination destination;
        destination.address = item->address();
        destination.title = std::string(trimmedWhitespaceAndNewlines(item->title()));
        auto url = Url::parse(destination.address);
        // A title of nothing but spaces or newlines is empty after trimming and lands here too.
        if (destination.title.empty()) destination.title = displayAddress(url);
        if (icons && url) destination.icon = icons->cachedIcon(*url, iconProfile);
        destination.tab = tab;
        destination.item = item;
        out.push_back(std::move(destination));
    }
    return out;
}

bool goToDestination(const std::shared_ptr<BrowserTab>& selected, const HistoryDestination& destination) {
    auto tab = destination.tab.lock();
    // Compared by identity: another tab showing the same page doesn't count.
    if (!tab || selected != tab) return false;
    return tab->goToHistoryItem(destination.item).has_value();
}

bool goOneStep(BrowserTab* selected, bool backward) {
    BrowserTab* tab = selected;
    if (!tab) return false;
    auto items = tab->historyItems(backward);
    if (items.empty()) return false;
    return tab->goToHistoryItem(items.front()).has_value();
}

}  // namespace mirl
