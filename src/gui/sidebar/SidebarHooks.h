#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <memory>

#include "core/base/Uuid.h"
#include "core/sidebar/SidebarEntries.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;

// Where other views plug into the sidebar's rows. Each is empty until its owner sets it.
struct SidebarHooks {
    // Shows the tab's context menu anchored at `anchor` (a right click on a row or tile).
    std::function<void(BrowserWindowState&, BrowserTab&, Gtk::Widget& anchor)> tabContextMenu;
    // Makes the row of a tab group; none gives the plain group row.
    std::function<Gtk::Widget*(BrowserWindowState&, const SidebarEntry&)> groupRow;
};

SidebarHooks& sidebarHooks();

// A click on a tab's row or tile: Shift extends the selection, Ctrl toggles the tab in it.
void selectClickedTab(BrowserWindowState& window, BrowserTab& tab, Gdk::ModifierType modifiers);
// Opens the tab's context menu on a right click on `widget`.
void addTabContextMenu(Gtk::Widget& widget, BrowserWindowState& window, std::weak_ptr<BrowserTab> tab);
// A row's close button: closes the tab only while the window shows its profile and holds it.
void closeTabFromRow(BrowserWindowState& window, const std::weak_ptr<BrowserTab>& tab);

}  // namespace mirl
