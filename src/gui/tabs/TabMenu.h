#pragma once

#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>

#include <optional>

#include "core/ui/MenuSearch.h"

namespace mirl {

class BrowserTab;
class WindowContext;

// Shows the menu of a tab (a sidebar row, a pin tile or a hover card's menu button) in a
// popover anchored at `anchor`, pointing at `point` (in the anchor's coordinates) when given.
// The popover goes away when it closes. Returns it for callers that watch it. A menu asked for
// by a secondary click or a key gets the search row on top, as every context menu does.
Gtk::PopoverMenu* showTabMenu(WindowContext& window, BrowserTab& tab, Gtk::Widget& anchor,
                              std::optional<Gdk::Rectangle> point = std::nullopt,
                              MenuTrigger trigger = MenuTrigger::secondaryClick);

}  // namespace mirl
