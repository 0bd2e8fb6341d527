#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app/MenuCommands.h"

namespace mirl {

// One item of the menu bar: its written title, the action it activates ("app.newWindow",
// "win.minimize"...), its keys in GTK's accelerator syntax (Command is Control, Option is Alt)
// and the command it runs, if it runs one.
struct MenuItemDefinition {
    std::string title;
    std::string action;
    std::vector<std::string> accels;
    std::optional<MenuCommand> command;
};

// A top-level menu: items in sections (a separator between sections); `dynamic` names the
// menus whose items follow the model ("bookmarks", "history", "profiles", "develop").
struct MenuDefinition {
    std::string title;
    std::vector<std::vector<MenuItemDefinition>> sections;
    std::string dynamic;
};

// The menu bar in order: mirl, File, Edit, View, History, Bookmarks, Tab, Profiles, Window, Help
// (Develop stands before Window while the developer menu is on).
std::vector<MenuDefinition> menuBarLayout();
// The Develop menu's fixed items.
MenuDefinition developMenuLayout();
// The action name of a command: "app." followed by its raw value.
std::string menuCommandAction(MenuCommand command);
// The keys of a command as the bar gives them; empty for commands without one.
std::vector<std::string> menuCommandAccels(MenuCommand command);
// The launcher's actions, as the desktop file lists them: new window, new private window.
std::vector<MenuItemDefinition> launcherMenuLayout();

}  // namespace mirl
