#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class TabHoverController;

// One entry of a tab's menu: a command, a submenu of entries or a divider. Disabled entries
// are shown greyed.
struct TabMenuItem {
    enum class Kind { command, submenu, divider };
    Kind kind = Kind::command;
    std::string title;
    bool enabled = true;
    std::function<void()> action;
    std::vector<TabMenuItem> items;
};

// What the menu asks of the view that shows it.
struct TabMenuHooks {
    // Opens the one-field editor of the tab's name (false) or of its pinned address (true);
    // the window's hover cards close for it.
    std::function<void(bool pinnedPage, TabHoverController& hover)> editText;
};

// The menu of a tab in the sidebar, the pin grid or a hover card, read from the tab and its
// window now; each command acts on the window. `tab` may be a pin preview.
std::vector<TabMenuItem> tabMenuItems(BrowserWindowState& window, BrowserTab& tab, TabMenuHooks hooks = {});

}  // namespace mirl
