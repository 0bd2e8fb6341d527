#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class Url;

// The window operations that the views around the window's own start: the library pages, the
// tray and the media players open, select and list the window's tabs through these, and read
// the rest from the window's context and areas. Each does nothing once the window is gone.
struct WindowActions {
    // Shows one of the browser's own pages in the window.
    std::function<void(BrowserPage)> openPage;
    // Opens what was typed, as the address bar does, in a new tab or the selected one.
    std::function<void(const std::string& text, bool newTab)> openAddress;
    // A new selected tab of the window's profile at the address.
    std::function<void(const Url& url)> openTab;
    // Selects the tab when it is still one of the window's live tabs.
    std::function<void(BrowserTab& tab)> selectTab;
    // The live tabs of the selected profile in the window, in workspace order.
    std::function<std::vector<std::shared_ptr<BrowserTab>>()> tabs;
};

// The actions on `window`, held weakly.
WindowActions windowActions(BrowserWindowState& window);

}  // namespace mirl
