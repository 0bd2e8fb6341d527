#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// The search row of a context menu: which menus get one, what a query shows, and where the
// arrow keys and Return lead. The view keeps the menu; these decide over a plain copy of it.

// One item of a menu as it was when the menu opened.
struct MenuSearchItem {
    std::string title;
    bool separator = false;
    // Hidden before the search began; it stays hidden whatever the query.
    bool hidden = false;
    bool enabled = true;
    // Runs something when chosen (an item that only opens a submenu doesn't).
    bool hasAction = true;
    // Shows no title of its own (a custom widget): never a search target.
    bool customView = false;
    std::optional<std::vector<MenuSearchItem>> submenu;
};

// What started the pop-up of a menu.
enum class MenuTrigger { secondaryClick, secondaryRelease, key, controlPrimaryClick, primaryClick, none };

// Whether a pop-up started this way gets the search. A positioned pop-up (a button's menu)
// only counts clicks, never keys.
bool menuTriggerQualifies(MenuTrigger trigger, bool positioned = false);

// An item the user can see and pick: shown, titled and not a separator.
bool isPlainMenuItem(const MenuSearchItem& item);

// Whether a menu gets the search at all: the feature is on, and the menu has an item to find.
bool allowsMenuSearch(const std::vector<MenuSearchItem>& menu, bool enabled);

// Which items show for the words, by the same shape as the menu (submenus with their own
// entries). Items the snapshot didn't reach (deeper than 11 levels, beyond 100 menus) count as
// showing nothing below them.
struct MenuVisibility {
    std::vector<bool> shown;
    // For each item with a submenu (else empty): what its submenu shows.
    std::vector<MenuVisibility> submenus;
    // How many non-separator items show.
    std::size_t visibleCount = 0;
};

MenuVisibility filterMenu(const std::vector<MenuSearchItem>& menu, const std::vector<std::string>& words);

// The path to an item: its index in the top menu, then in each submenu down to it.
using MenuItemPath = std::vector<std::size_t>;

// The items Return and the arrows may choose, in menu order: shown, enabled, with an action;
// an item with a submenu gives its submenu's items in its place.
std::vector<MenuItemPath> actionableMenuItems(const std::vector<MenuSearchItem>& menu, const MenuVisibility& shown);

// Where the keyboard highlight goes from `current` among `count` actionable items. With no
// current item Down starts at the first and Up at the last; no wrap-around. None when there is
// nothing to highlight.
std::optional<std::size_t> movedMenuHighlight(std::optional<std::size_t> current, std::size_t count, bool down);

// The item at a path, or none when the path leads nowhere.
const MenuSearchItem* menuItemAt(const std::vector<MenuSearchItem>& menu, const MenuItemPath& path);

}  // namespace mirl
