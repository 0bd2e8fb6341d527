#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/sites/IconImage.h"
#include "core/web/PageNavigation.h"

namespace mirl {

class BrowserTab;
class WindowContext;

// One page of a back or forward history menu.
struct HistoryDestination {
    std::string title;
    // The full address, for the item's tooltip.
    std::string address;
    std::weak_ptr<BrowserTab> tab;
    HistoryItemRef item;
    // The site's icon as the favicon service holds it in memory; none when it holds none.
    IconImageRef icon;
};

// The texts of the back and forward buttons.
struct HistoryButtonTexts {
    std::string tooltip;
    std::string label;
    std::string menuTitle;
    std::string help;
};
HistoryButtonTexts historyButtonTexts(bool backward);

// The destinations in one direction of `selected`, the window's selected tab (none: no
// destinations), nearest first and at most 30: what the buttons' menu lists. A page without a
// title shows its display address. Icons come from the favicon service's memory only, a private
// profile's own when the window shows one; they are never fetched here.
std::vector<HistoryDestination> historyDestinations(const WindowContext& window,
                                                    const std::shared_ptr<BrowserTab>& selected,
                                                    bool backward);

// Goes to a destination while its tab is still `selected`, the window's selected tab; false
// otherwise.
bool goToDestination(const std::shared_ptr<BrowserTab>& selected, const HistoryDestination& destination);

// One step of the selected tab in a direction: the first destination, when there is one.
bool goOneStep(BrowserTab* selected, bool backward);

}  // namespace mirl
