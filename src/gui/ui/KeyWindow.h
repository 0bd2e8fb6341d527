#pragma once

#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <functional>
#include <vector>

namespace mirl {

// Whether the window has the desktop's keyboard focus. A hidden window keeps the toolkit's active
// flag as it was when the window went (the focus leaving reaches it unmapped, and the toolkit
// drops it), so only a shown window counts.
bool isKeyWindow(const Gtk::Window& window);
bool isKeyWindow(GtkWindow* window);

// Calls `changed` with each change of isKeyWindow(window): its active flag changing while it is
// shown, and the window shown or hidden with the flag set. A window shown again with the flag it
// kept counts as key as it shows, as the desktop gives a window it maps the focus. The
// connections go with the window.
std::vector<sigc::connection> watchKeyWindow(Gtk::Window& window, std::function<void(bool key)> changed);

}  // namespace mirl
