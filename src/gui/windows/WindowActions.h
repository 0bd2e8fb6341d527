#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Url.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;

// The window operations that the views around the window's own start: the library and settings
// pages, the tray and the media players open, select and list the window's tabs and show its
// profiles through these, and read the rest from the window's context and areas. Each does
// nothing once the window is gone.
struct WindowActions {
    // Shows one of the browser's own pages in the window.
    std::function<void(BrowserPage)> openPage;
    // Opens what was typed, as the address bar does, in a new tab or the selected one.
    std::function<void(const std::string& text, bool newTab)> openAddress;
    // A new selected tab of the profile (none: the one shown) at the address (none: the new-tab
    // page).
    std::function<void(std::optional<Url> url, std::optional<Uuid> profileID)> openTab;
    std::function<void(BrowserTab& tab)> selectTab;
    // The tab is not disposed, belongs to the window and is the one registered under its id.
    std::function<bool(const BrowserTab& tab)> contains;
    // Opens the address bar on `text`, for the selected tab.
    std::function<void(const std::string& text)> showOmnibar;
    // Appends a profile and shows it.
    std::function<void(const std::string& name, const std::string& emoji, bool privateMode)> createProfile;
    // Shows the profile, without the slide.
    std::function<void(const Uuid& profileID)> selectProfile;
    // After a password setting changed: the window's offers end and every live tab gets its page
    // scripts afresh.
    std::function<void()> reinstallUserScripts;
    // The live tabs of the selected profile in the window, in workspace order.
    std::function<std::vector<std::shared_ptr<BrowserTab>>()> tabs;
};

// The actions on `window`, held weakly.
WindowActions windowActions(BrowserWindowState& window);

}  // namespace mirl
