/*
 * Builds the program's menus as plain data: the menu bar, the separate Develop menu and the
 * launcher's short list. Items that run a MenuCommand take their action name from it, while the
 * rest spell theirs out. The keys are written only in these layouts, so looking up a command's
 * keys means building the menus and searching them. Nothing is kept between calls, and each call
 * returns fresh values.
 */
#include "core/app/MenuLayout.h"

namespace mirl {

namespace {

using C = MenuCommand;

// The item keeps `c` beside the action name made from it, so the two cannot disagree, and
// menuCommandAccels finds the item by that stored command.
MenuItemDefinition command(const char* title, C c, std::vector<std::string> accels = {}) {
    return {title, menuCommandAction(c), std::move(accels), c};
}
// Here `name` is the whole action name, "app." included, and goes in unchanged. With no command
// stored, menuCommandAccels cannot find such an item: the Ctrl+Q of "app.quit" is known only from
// the layout itself.
MenuItemDefinition action(const char* title, const char* name, std::vector<std::string> accels = {}) {
    return {title, name, std::move(accels), std::nullopt};
}

}  // namespace

// Changing the prefix here renames the action of every item built by command(), but not the names
// typed out in action() calls.
std::string menuCommandAction(MenuCommand c) { return std::string("app.") + toString(c); }

// A command's first key is the one its menu shows; the others are the keys Linux users reach
// for first (Alt+arrows, F5, F6, Ctrl+Page Up and Down), where they are free.
std::vector<MenuDefinition> menuBarLayout() {
    // The braces nest as menu, section, item: File has a section of three items, then one of four.
    // The order written is the order returned. No key string stands twice in this list or in
    // developMenuLayout, so check a new one against both.
    return {
        {"mirl",
         {{command("About mirl", C::about), command("Check for Updates…", C::updates)},
          {command("Settings…", C::settings, {"<Control>comma"}),
           command("Make Default Browser…", C::defaultBrowser)},
          {action("Hide mirl", "app.hide", {"<Control>h"}), action("Show All", "app.showAll")},
          {action("Quit mirl", "app.quit", {"<Control>q"})}},
         ""},
        {"File",
         {{command("New Window", C::newWindow, {"<Control>n"}), command("New Tab", C::newTab, {"<Control>t"}),
           command("New Private Window", C::newPrivateWindow, {"<Control><Shift>n"})},
          {command("Close Tab", C::closeTab, {"<Control>w"}),
           action("Close Window", "app.closeWindow", {"<Control><Shift>w"}),
           command("Save As…", C::save, {"<Control><Shift>s"}),
           command("Print…", C::printPage, {"<Control>p"})}},
         ""},
        {"Edit",
         {{action("Undo", "app.undo", {"<Control>z"}), action("Redo", "app.redo", {"<Control><Shift>z"})},
          {action("Cut", "app.cut", {"<Control>x"}), action("Copy", "app.copy", {"<Control>c"}),
           action("Paste", "app.paste", {"<Control>v"}),
           action("Paste and Match Style", "app.pastePlain", {"<Control><Alt><Shift>v"}),
           action("Delete", "app.delete"), action("Select All", "app.selectAll", {"<Control>a"})},
          {command("Find on Page", C::find, {"<Control>f"}),
           command("Search or Enter URL", C::location, {"<Control>l", "F6"}),
           command("Copy Current URL", C::copyURL, {"<Control><Shift>c"}),
           command("Search Commands…", C::wonderbarCommands, {"<Control><Shift>p"})},
          // GTK's own emoji key: Ctrl+Space, which the platform used, switches input methods here.
          {action("Emoji & Symbols", "app.emoji", {"<Control>period"})}},
         ""},
        {"View",
         {{command("Game Mode", C::gameMode, {"<Control><Alt>g"}), command("Power Saver", C::powerSaver)},
          {command("Toggle Sidebar", C::sidebar, {"<Control>s"}),
           command("Toggle Extensions", C::extensions, {"<Control><Alt>e"}),
           // Ctrl+Alt+T opens a terminal on most desktops.
           command("Toggle Tray", C::tray, {"<Control><Alt>y"}),
           command("Toggle Side Chat", C::sideChat, {"<Control><Shift>l"}),
           command("Summarize Page", C::summarize), command("Reload", C::reload, {"<Control>r", "F5"}),
           command("Reload Without Cache", C::reloadFromOrigin, {"<Control><Shift>r", "<Control>F5"}),
           command("Reading View", C::reader, {"<Control><Alt>r"})},
          {command("Zoom In", C::zoomIn, {"<Control>plus", "<Control>equal"}),
           command("Zoom Out", C::zoomOut, {"<Control>minus"}),
           command("Actual Size", C::actualSize, {"<Control>0"})},
          // Control is Command here, so full screen takes the desktop's usual key.
          {action("Enter Full Screen", "app.fullScreen", {"F11"})}},
         ""},
        {"History",
         {{command("Back", C::back, {"<Control>bracketleft", "<Alt>Left"}),
           command("Forward", C::forward, {"<Control>bracketright", "<Alt>Right"}),
           command("Show History", C::history, {"<Control>y"})},
          {command("Reopen Closed Tab", C::reopenTab, {"<Control><Shift>t"}),
           command("Reopen Last Closed Window", C::reopenWindow, {"<Control><Alt><Shift>n"})}},
         "history"},
        {"Bookmarks",
         {{command("Save Bookmark…", C::bookmark, {"<Control>d"}),
           command("Show Favorites", C::favorites, {"<Control><Shift>b"})}},
         "bookmarks"},
        {"Tab",
         {{command("Next Tab", C::nextTab, {"<Control>Tab", "<Control>Page_Down"}),
           command("Previous Tab", C::previousTab, {"<Control><Shift>Tab", "<Control>Page_Up"}),
           command("Pin or Unpin Tab", C::pin), command("Duplicate Tab", C::duplicate),
           command("Downloads", C::downloads, {"<Control><Shift>j"})}},
         ""},
        {"Profiles",
         {// Ctrl+Alt+arrows switch workspaces on the desktop.
          {command("Previous Profile", C::previousProfile, {"<Control><Alt>Page_Up"}),
           command("Next Profile", C::nextProfile, {"<Control><Alt>Page_Down"})},
          {command("Edit Profile…", C::editProfile), command("New Profile…", C::addProfile)}},
         "profiles"},
        {"Window",
         {{action("Minimize", "app.minimize", {"<Control>m"}), action("Zoom", "app.zoom")},
          {action("Bring All to Front", "app.bringAllToFront")}},
         ""},
        {"Help", {{command("Report a Bug…", C::report), command("mirl Help", C::help)}}, ""},
    };
}

// menuBarLayout does not include this menu, so a caller that shows it has to insert it.
MenuDefinition developMenuLayout() {
    return {"develop",
            {{command("Show Web Inspector", C::inspector, {"<Control><Alt>i"}),
              command("Show Inspector Inline", C::inlineInspector),
              command("Show Inspector in Separate Window", C::detachedInspector),
              command("View Page Source", C::source, {"<Control><Alt>u"})}},
            "develop"};
}

// A linear search in which the first item with the command wins: C::reload gives "<Control>r" and
// "F5", in that order. If a command were listed twice, the keys of the later item would not be
// returned.
std::vector<std::string> menuCommandAccels(MenuCommand c) {
    auto bar = menuBarLayout();
    // Without this the keys of C::inspector and C::source would not be found. The lookup takes no
    // account of whether the Develop menu is shown.
    bar.push_back(developMenuLayout());
    // An empty optional never equals a command, so items made by action() drop out of the
    // comparison below without a check of their own.
    for (const auto& menu : bar)
        for (const auto& section : menu.sections)
            for (const auto& item : section)
                if (item.command == c) return item.accels;
    // Reached when no item carries the command. One that is listed without keys, such as
    // C::powerSaver, returns its own empty list above, so the caller cannot tell the two cases
    // apart.
    return {};
}

// These items share their action names with the two in the File menu but carry no keys.
// menuCommandAccels does not search this list.
std::vector<MenuItemDefinition> launcherMenuLayout() {
    return {command("New Window", C::newWindow), command("New Private Window", C::newPrivateWindow)};
}

}  // namespace mirl
