#pragma once

#include <gtkmm/widget.h>

namespace mirl {

class BrowserWindowState;

// Gives a back (or forward) button its history menu: holding the button, a Ctrl-click or a
// right-click lists the selected tab's pages in that direction, and choosing one goes there.
// A press that opened the menu never also steps. The button keeps its own click for one step.
void attachHistoryMenu(Gtk::Widget& button, BrowserWindowState& window, bool backward);

}  // namespace mirl
