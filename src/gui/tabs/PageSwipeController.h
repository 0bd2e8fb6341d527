#pragma once

#include <gtkmm/widget.h>

#include <memory>

namespace mirl {

class BrowserTab;

// Lets touchpad swipes over `host` (the widget that holds a tab's page) go back and forward in
// the tab. Mouse wheels and modified scrolls reach the page untouched.
void attachPageSwipe(Gtk::Widget& host, std::weak_ptr<BrowserTab> tab);

}  // namespace mirl
