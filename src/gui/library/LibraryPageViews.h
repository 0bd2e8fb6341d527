#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "core/model/BrowserPage.h"

namespace mirl {

class WindowContext;
class UserDefaults;

// The view a tab shows for a library or settings page of the window; none for a page that has no
// view here.
std::unique_ptr<Gtk::Widget> makeLibraryPageView(BrowserPage page, WindowContext& state, UserDefaults* defaults);

}  // namespace mirl
