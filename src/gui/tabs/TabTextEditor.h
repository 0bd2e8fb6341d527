#pragma once

#include <gtkmm/window.h>

namespace mirl {

class BrowserTab;
class TabHoverController;
class WindowContext;

// Queues the one-field editor of a tab's name (`pinnedPage` false) or of a pin's address as a
// sheet of `parent`, the tab's window; it does nothing when the tab can't be edited.
void promptTabText(WindowContext& window, TabHoverController& hover, BrowserTab& tab, bool pinnedPage,
                   Gtk::Window& parent);

}  // namespace mirl
