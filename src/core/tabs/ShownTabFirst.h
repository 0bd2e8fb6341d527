#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "core/base/Url.h"

namespace mirl {

class BrowserTab;

// A tab opened beside the shown one, holding its address until its turn.
struct HeldTabLoad {
    std::weak_ptr<BrowserTab> tab;
    Url address;
};

// Tabs opened together (many addresses at a start): the shown tab's page goes first, and each of
// the others loads once that page has committed, failed or gone, or `patience` has passed without
// it, one a turn after the frames that wait. Web views made and loaded all at once on the main
// thread would hold the shown page's first paint back behind pages nobody sees yet. A held tab
// that was shown, closed or loaded meanwhile is left as it is.
void loadShownTabFirst(BrowserTab& shown, std::vector<HeldTabLoad> others,
                       std::chrono::nanoseconds patience = std::chrono::seconds(2));

}  // namespace mirl
