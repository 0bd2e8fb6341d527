/*
 * Runs the menu filter, the trigger rule, the keyboard highlight and the pop-up widths over plain
 * data, with no toolkit involved. Menus are trees of MenuSearchItem; filterMenu takes one with the
 * query's words and gives a MenuVisibility indexed in step with it, so a result is read only
 * beside the menu it was made from. actionableMenuItems turns that pair into index paths, and
 * menuItemAt turns a path back into an item. The width tests are tables of measurements and the
 * sizes expected from them.
 */
#include <gtest/gtest.h>

#include "core/base/Text.h"
#include "core/ui/MenuSearch.h"
#include "core/ui/PopUpSizing.h"

namespace mirl {
namespace {

MenuSearchItem item(const char* title, bool enabled = true) {
    MenuSearchItem out;
    out.title = title;
    out.enabled = enabled;
    return out;
}

MenuSearchItem separator() {
    MenuSearchItem out;
    out.separator = true;
    return out;
}

// The opening item gives up its own action, so Return can't choose it: the paths expected further
// down hold {4, 0} to {4, 2} for "share" but no {4}.
MenuSearchItem submenu(const char* title, std::vector<MenuSearchItem> items) {
    MenuSearchItem out = item(title);
    out.hasAction = false;
    out.submenu = std::move(items);
    return out;
}

// The page menu of a link, with a submenu of sharing targets.
std::vector<MenuSearchItem> linkMenu() {
    return {item("open link in new tab"), item("open link in new window"), separator(), item("copy link"),
            submenu("share", {item("mail"), item("messages"), item("notes")}), separator(), item("reload"),
            item("inspect element", false)};
}

// Flattens a menu and its visibility into one list, walking both by the same index. Each level of
// submenu puts one more ">" before the title, so an item two levels down would read ">>title".
std::vector<std::string> shownTitles(const std::vector<MenuSearchItem>& menu, const MenuVisibility& shown) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < menu.size(); ++i) {
        // A hidden opening item drops its whole submenu here, so shown.submenus is read only for
        // items that show.
        if (!shown.shown[i]) continue;
        out.push_back(menu[i].separator ? "—" : menu[i].title);
        if (menu[i].submenu)
            for (const auto& inner : shownTitles(*menu[i].submenu, shown.submenus[i])) out.push_back(">" + inner);
    }
    return out;
}

TEST(MenuSearch, QueriesShowTheItemsHoldingEveryWordAndTheirSubmenus) {
    using Titles = std::vector<std::string>;
    struct Case {
        const char* query;
        Titles shown;
    };
    // Word order and letter case don't matter. For "link" the first separator stays, since "copy
    // link" shows after it; the second goes, as nothing after it matches.
    const Case cases[] = {
        {"", {"open link in new tab", "open link in new window", "—", "copy link", "share", ">mail", ">messages",
              ">notes", "—", "reload", "inspect element"}},
        {"open tab", {"open link in new tab"}},
        {"TAB Open", {"open link in new tab"}},
        {"  link  ", {"open link in new tab", "open link in new window", "—", "copy link"}},
        // One word of the submenu's item and one of an item inside it.
        {"share mes", {"share", ">messages"}},
        // The opening item matched: its whole submenu shows.
        {"share", {"share", ">mail", ">messages", ">notes"}},
        {"notes", {"share", ">notes"}},
        {"relóad", {"reload"}},
        {"nothing like it", {}},
    };
    const auto menu = linkMenu();
    for (const auto& c : cases) {
        auto shown = filterMenu(menu, whitespaceSeparatedWords(c.query));
        EXPECT_EQ(shownTitles(menu, shown), c.shown) << c.query;
        // visibleCount takes in neither separators nor items inside submenus. The empty query
        // lists 11 entries, less 2 separators and 3 inner items, which makes 6; "share mes" lists
        // 2 and counts 1.
        std::size_t count = 0;
        for (const auto& title : c.shown)
            if (title != "—" && title[0] != '>') ++count;
        EXPECT_EQ(shown.visibleCount, count) << c.query;
    }
}

TEST(MenuSearch, ItemsHiddenBeforeStayHiddenAndSeparatorsNeverLeadTrailOrDouble) {
    std::vector<MenuSearchItem> menu{separator(), item("back"), separator(), separator(), item("forward"),
                                     item("secret"), separator()};
    // Index 5 is "secret", counting the separators too. Its flag outlasts a query that names it.
    menu[5].hidden = true;
    auto shown = filterMenu(menu, {});
    // The separator at 0 has nothing before it, those at 2 and 3 fold into one, and the one at 6
    // has only a hidden item between it and "forward".
    EXPECT_EQ(shownTitles(menu, shown), (std::vector<std::string>{"back", "—", "forward"}));
    EXPECT_EQ(shownTitles(menu, filterMenu(menu, {"secret"})), std::vector<std::string>{});
    EXPECT_EQ(shownTitles(menu, filterMenu(menu, {"forward"})), std::vector<std::string>{"forward"});
}

TEST(MenuSearch, SubmenusBeyondTwelveLevelsShowNothingOfTheirOwn) {
    MenuSearchItem deepest = item("deep target");
    // Each pass wraps the menu built so far, so the last one, "level 12", ends up outermost.
    for (int level = 0; level < 13; ++level) deepest = submenu(("level " + std::to_string(level)).c_str(), {deepest});
    // With a single item at the top, visibleCount can only be 0 or 1.
    std::vector<MenuSearchItem> menu{deepest};
    // The target lies 13 levels down: out of reach, so nothing shows for it.
    EXPECT_EQ(filterMenu(menu, {"target"}).visibleCount, 0u);
    // An opening item still shows by its own title.
    EXPECT_EQ(filterMenu(menu, {"level", "12"}).visibleCount, 1u);
}

TEST(MenuSearch, WhichMenusAndTriggersGetTheSearch) {
    EXPECT_TRUE(allowsMenuSearch(linkMenu(), true));
    EXPECT_FALSE(allowsMenuSearch(linkMenu(), false));
    EXPECT_FALSE(allowsMenuSearch({}, true));
    auto hidden = item("gone");
    hidden.hidden = true;
    auto custom = item("");
    custom.customView = true;
    // Hidden items, separators and custom views give the search nothing to find.
    EXPECT_FALSE(allowsMenuSearch({hidden, separator(), custom}, true));

    struct Case {
        MenuTrigger trigger;
        bool popUp;
        bool positioned;
    };
    // The second argument changes one row only: a menu opened by key qualifies without it and not
    // with it.
    const Case cases[] = {
        {MenuTrigger::secondaryClick, true, true},      {MenuTrigger::secondaryRelease, true, true},
        {MenuTrigger::controlPrimaryClick, true, true}, {MenuTrigger::key, true, false},
        {MenuTrigger::primaryClick, false, false},      {MenuTrigger::none, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuTriggerQualifies(c.trigger), c.popUp) << int(c.trigger);
        EXPECT_EQ(menuTriggerQualifies(c.trigger, true), c.positioned) << int(c.trigger);
    }
}

TEST(MenuSearch, ReturnAndArrowsChooseAmongShownEnabledActions) {
    const auto menu = linkMenu();
    auto all = actionableMenuItems(menu, filterMenu(menu, {}));
    // Submenus give their items in their place; the disabled item counts not.
    const std::vector<MenuItemPath> expected{{0}, {1}, {3}, {4, 0}, {4, 1}, {4, 2}, {6}};
    EXPECT_EQ(all, expected);
    auto found = actionableMenuItems(menu, filterMenu(menu, {"mes"}));
    // The next line reads found[0], so the test must stop here if the list is empty.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(menuItemAt(menu, found[0])->title, "messages");
    // The menu has 8 items, so {9} is past its end; {0, 1} steps into an item without a submenu.
    EXPECT_EQ(menuItemAt(menu, {9}), nullptr);
    EXPECT_EQ(menuItemAt(menu, {0, 1}), nullptr);

    struct Case {
        std::optional<std::size_t> current;
        std::size_t count;
        bool down;
        std::optional<std::size_t> next;
    };
    // With no highlight, down starts at the first and up at the last. The ends hold without
    // wrapping, and an index left over from a longer list, 5 of 3, counts as no highlight.
    const Case cases[] = {
        {std::nullopt, 2, true, 0}, {0, 2, true, 1}, {1, 2, true, 1},  {std::nullopt, 2, false, 1},
        {0, 2, false, 0},           {5, 3, true, 0}, {5, 3, false, 2}, {std::nullopt, 0, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(movedMenuHighlight(c.current, c.count, c.down), c.next) << c.count << c.down;
    // Down three times in a menu of two actions ends on the second.
    std::optional<std::size_t> at;
    for (int i = 0; i < 3; ++i) at = movedMenuHighlight(at, 2, true);
    EXPECT_EQ(at, 1u);
}

TEST(PopUpSizing, ButtonsFollowTheSelectedTitle) {
    const std::vector<PopUpItemMeasure> items{{30.2, false, false}, {0, false, true}, {180, false, false},
                                              {40, true, false}};
    struct Case {
        double measured;
        std::optional<std::size_t> selected;
        bool pullsDown;
        double width;
    };
    // The chrome is the measured width less the widest title, 180, and titles are rounded up: 210
    // gives 30, plus 31 for 30.2. Measured 190 leaves 10, which is raised to 24.
    const Case cases[] = {
        {210, 0, false, 30 + 31},       // chrome 210 − 180, then the short title
        {210, 2, false, 210},           // the widest one selected: as the toolkit measured
        {210, 3, false, 30 + 60},       // an image counts 20 more
        {190, 0, false, 24 + 31},       // chrome at least 24
        {400, 2, false, 260},           // never wider than 260
        {210, 0, true, 210},            // a pull-down keeps its width
        {210, std::nullopt, false, 210},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(popUpButtonWidth(c.measured, items, c.selected, c.pullsDown), c.width) << c.measured;
    // Without items there is no widest title to subtract, so the measured width comes back even
    // though an index is selected.
    EXPECT_DOUBLE_EQ(popUpButtonWidth(100, {}, 0, false), 100);
}

TEST(PopUpSizing, AButtonSizedByItsShownTitleTakesItsChromeAndTitleUpToItsMaximum) {
    struct Case {
        double chrome, title, maximum, width;
    };
    // The chrome is raised to 24 first, then the sum is held to the maximum: 30 + 500 gives 260.
    const Case cases[] = {
        {30, 100, 240, 130},    // chrome and title
        {30, 100.2, 240, 131},  // the title rounded up
        {10, 100, 240, 124},    // never less chrome than 24
        {30, 210, 240, 240},    // a long title is cut at the maximum
        {30, 500, 260, 260},
        {30, 0, 240, 30},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(shownTitleButtonWidth(c.chrome, c.title, c.maximum), c.width) << c.title;
}

TEST(PopUpSizing, ValuePickerWidthsAreClamped) {
    struct Case {
        double title;
        double width;
    };
    // The title is rounded up, 28 is added and the sum is held between 50 and 260: 100.2 gives 101
    // + 28 = 129, and 10 gives 38, so 50.
    const Case cases[] = {{0, 50}, {10, 50}, {100.2, 129}, {100, 128}, {231.5, 260}, {900, 260}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(selectedValuePickerWidth(c.title), c.width) << c.title;
}

}  // namespace
}  // namespace mirl
