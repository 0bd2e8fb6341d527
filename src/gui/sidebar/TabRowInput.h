#pragma once

#include <gtkmm/widget.h>

#include <memory>

namespace mirl {

class BrowserTab;
class BrowserWindowState;

// What the input on a tab's row or pinned tile does.

// A click on a tab's row or tile: Shift extends the selection, Ctrl toggles the tab in it.
void selectClickedTab(BrowserWindowState& window, BrowserTab& tab, Gdk::ModifierType modifiers);
// A right click on `widget` opens the tab's menu there, at the pointer.
void addTabContextMenu(Gtk::Widget& widget, BrowserWindowState& window, std::weak_ptr<BrowserTab> tab);
// A middle click on `widget` closes the tab as the row's close button does; a pinned tab stays.
void addMiddleClickClose(Gtk::Widget& widget, BrowserWindowState& window, std::weak_ptr<BrowserTab> tab);
// A row's close button: closes the tab only while the window shows its profile and holds it.
void closeTabFromRow(BrowserWindowState& window, const std::weak_ptr<BrowserTab>& tab);

}  // namespace mirl
