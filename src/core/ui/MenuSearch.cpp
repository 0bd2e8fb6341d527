/*
 * Filters a tree of menu items by search words and steers the keyboard through what remains. The
 * filter walks the menu recursively and returns a result of parallel shape; a second walk over
 * both lists the index paths of the items that can be chosen, the highlight moves as a position in
 * that list, and a path is turned back into an item by following its indices. Results and paths
 * are purely positional, so they hold only for a menu of unchanged structure.
 */
#include "core/ui/MenuSearch.h"

#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

// Bounds of the copy a search works on: 12 levels and 100 menus.
constexpr std::size_t deepestLevel = 11;
constexpr std::size_t mostMenus = 100;

bool containsEveryWord(const std::string& text, const std::vector<std::string>& words) {
    for (const auto& word : words)
        if (!standardContains(text, word)) return false;
    return true;
}

MenuVisibility filter(const std::vector<MenuSearchItem>& menu, const std::vector<std::string>& words,
                      const std::string& path, bool ancestorMatched, std::size_t depth, std::size_t& menus) {
    MenuVisibility result;
    // The menu count is shared by the whole recursion, so it covers all branches in walk order,
    // the top menu included. A menu past a bound returns empty vectors, which is why collect also
    // checks the size of the shown list.
    if (depth > deepestLevel || menus >= mostMenus) return result;
    ++menus;
    result.shown.assign(menu.size(), false);
    result.submenus.resize(menu.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const auto& item = menu[i];
        if (item.separator) continue;
        // The text carries the titles of all ancestors, so the words may be spread over levels:
        // "page" and "save" together find a Save item inside a Page submenu.
        const std::string text = path + " " + item.title;
        const bool matches = ancestorMatched || words.empty() || containsEveryWord(text, words);
        bool shown = matches;
        if (item.submenu) {
            // A match is passed down, so everything under a matching parent matches too. A parent
            // that doesn't match still shows when something below it does.
            result.submenus[i] = filter(*item.submenu, words, text, matches, depth + 1, menus);
            shown = matches || result.submenus[i].visibleCount > 0;
        }
        // The hidden flag is applied last and before counting, so a hidden item can't make its
        // parent show through the count.
        result.shown[i] = shown && !item.hidden;
        if (result.shown[i]) ++result.visibleCount;
    }
    // A separator shows only between two shown items, and only once.
    bool seenItem = false;
    // This needs a second pass, because a separator depends on the items after it. In A,
    // separator, separator, B the first separator shows and clears seenItem, so the second stays
    // hidden.
    for (std::size_t i = 0; i < menu.size(); ++i) {
        if (!menu[i].separator) {
            if (result.shown[i]) seenItem = true;
            continue;
        }
        bool itemFollows = false;
        for (std::size_t j = i + 1; j < menu.size() && !itemFollows; ++j)
            itemFollows = !menu[j].separator && result.shown[j];
        result.shown[i] = itemFollows && seenItem && !menu[i].hidden;
        if (result.shown[i]) seenItem = false;
    }
    return result;
}

void collect(const std::vector<MenuSearchItem>& menu, const MenuVisibility& shown, MenuItemPath& path,
             std::vector<MenuItemPath>& out) {
    for (std::size_t i = 0; i < menu.size() && i < shown.shown.size(); ++i) {
        const auto& item = menu[i];
        // Skipping an item drops its whole branch: nothing under a disabled or custom item is
        // offered, even if it matched.
        if (!shown.shown[i] || item.separator || item.customView || !item.enabled) continue;
        path.push_back(i);
        if (item.submenu)
            collect(*item.submenu, shown.submenus[i], path, out);
        else if (item.hasAction)
            out.push_back(path);
        path.pop_back();
    }
}

}  // namespace

bool menuTriggerQualifies(MenuTrigger trigger, bool positioned) {
    switch (trigger) {
    case MenuTrigger::secondaryClick:
    case MenuTrigger::secondaryRelease:
    case MenuTrigger::controlPrimaryClick: return true;
    case MenuTrigger::key: return !positioned;
    case MenuTrigger::primaryClick:
    case MenuTrigger::none: return false;
    }
    return false;
}

bool isPlainMenuItem(const MenuSearchItem& item) {
    return !item.hidden && !item.separator && !item.customView;
}

bool allowsMenuSearch(const std::vector<MenuSearchItem>& menu, bool enabled) {
    if (!enabled) return false;
    for (const auto& item : menu)
        if (isPlainMenuItem(item)) return true;
    return false;
}

MenuVisibility filterMenu(const std::vector<MenuSearchItem>& menu, const std::vector<std::string>& words) {
    std::size_t menus = 0;
    return filter(menu, words, "", false, 0, menus);
}

std::vector<MenuItemPath> actionableMenuItems(const std::vector<MenuSearchItem>& menu, const MenuVisibility& shown) {
    std::vector<MenuItemPath> out;
    MenuItemPath path;
    collect(menu, shown, path, out);
    return out;
}

std::optional<std::size_t> movedMenuHighlight(std::optional<std::size_t> current, std::size_t count, bool down) {
    if (count == 0) return std::nullopt;
    // A missing or outdated position starts just outside the list: with 3 items Down goes from -1
    // to 0, and Up from 3 to 2. The clamps below hold the highlight at either end.
    long position = current && *current < count ? static_cast<long>(*current) : (down ? -1 : static_cast<long>(count));
    position += down ? 1 : -1;
    if (position < 0) position = 0;
    if (position >= static_cast<long>(count)) position = static_cast<long>(count) - 1;
    return static_cast<std::size_t>(position);
}

const MenuSearchItem* menuItemAt(const std::vector<MenuSearchItem>& menu, const MenuItemPath& path) {
    const std::vector<MenuSearchItem>* level = &menu;
    const MenuSearchItem* item = nullptr;
    for (std::size_t index : path) {
        if (!level || index >= level->size()) return nullptr;
        item = &(*level)[index];
        // An item without a submenu leaves the level null, so a path that goes on past it gives
        // null. An empty path never enters the loop and gives null as well.
        level = item->submenu ? &*item->submenu : nullptr;
    }
    return item;
}

}  // namespace mirl
