#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "core/model/BrowserPage.h"

namespace mirl {

class UserDefaults;
class WindowContext;
class WindowLibrary;
struct WindowActions;

// The view a tab shows for a library or settings page of the window; none for a page that has no
// view here. The pages open others through `actions`.
std::unique_ptr<Gtk::Widget> makeLibraryPageView(BrowserPage page, WindowContext& state,
                                                 WindowLibrary& library, const WindowActions& actions,
                                                 UserDefaults* defaults);

// Makes ready, once per process, what the first library page to open would otherwise wait for:
// the pages' styles and icon font, the public suffix rules their site icons look up and the
// widget kinds of the history rows. A window calls it at idle after its first frame.
void prepareLibraryPagesAhead();
// Draws the busy indicator's picture once per process, which loads the image decoder of the
// desktop theme's vector icons (megabytes a window that never opens a library page does without).
// Called as the first library page is made.
void prepareBusyIndicatorPicture();
// Adds the library pages' styles at once, and calls prepareLibraryPagesAhead() at idle once the
// window has painted its first frame.
void prepareLibraryPagesAfterFirstFrame(Gtk::Widget& window);

}  // namespace mirl
