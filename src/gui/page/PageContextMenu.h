#pragma once

#include <gtk/gtk.h>

namespace mirl {

class BrowserTab;
class WindowContext;

// Gives a tab's web view the browser's context menu: the engine's own items without those that
// would navigate or open windows on its terms, then the browser's items, which open in the
// browser's tabs and windows. Installing it twice on one view changes nothing.
void installPageContextMenu(GtkWidget* webView);

// Saves the tab's page through the save panel when the user asked for it just now.
void saveTabPage(WindowContext& window, BrowserTab& tab, bool applicationReady, bool menuOpen);

// Shows the page's HTML as it is now in a window of its own.
void showPageSource(BrowserTab& tab);

}  // namespace mirl
