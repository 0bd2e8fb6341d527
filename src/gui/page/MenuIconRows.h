#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/base/GLibHandle.h"
#include "core/icons/MirlIcon.h"

namespace mirl {

// The toolkit's popover menu draws no image beside a title. An item that needs one gets a row of
// our own in a custom slot right before it: the image, the item's title (and its arrow or check
// mark), taking the pointer and the keys as a menu row does. The toolkit's own row of the item
// stays in the menu, hidden, and the row hands every choice to it, so the item's action, its
// submenu, its state and the menu's closing are the toolkit's.

// An image for one item of a menu, named by the action its choosing runs ("group.name" or
// just the name); for an item with a submenu, the first action inside it. Without an image, the
// symbol of the icon set shows.
struct MenuItemIcon {
    std::string action;
    GObjectRef<GdkPaintable> icon;
    MirlIcon symbol = MirlIcon::extensionPuzzle;
};

// Gives the named items of the popover's menu (the top level and its sections) their images, in
// pixels of 16 points at the window's scale.
void showMenuItemIcons(GtkPopoverMenu* popover, const std::vector<MenuItemIcon>& icons);

// A rebuilt copy of the popover's model (a search's) names its custom slots through this: a row's
// slot gets a new name in every copy, so no slot of a copy meets the name of a slot gone.
// Other slots keep theirs.
std::string renamedMenuSlot(GtkPopoverMenu* popover, const std::string& slot);

// Puts the rows into the slots the popover's menu has now and hides the rows they stand for;
// a row whose slot is gone leaves the toolkit's row showing. Run after the model changed.
void placeMenuIconRows(GtkPopoverMenu* popover);

// The shown row for a toolkit row of the menu: its stand-in where it has one, else itself.
GtkWidget* shownMenuRow(GtkWidget* toolkitRow);

}  // namespace mirl
