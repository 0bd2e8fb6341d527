#pragma once

#include <gtkmm/window.h>

#include "core/app/Appearance.h"

namespace mirl {

class WindowContext;
struct Profile;
class UserDefaults;

// Puts a window on a scheme: the scheme's class ("mirl-dark" or "mirl-light") on, the other off.
void applyColorScheme(Gtk::Window& window, ColorScheme scheme);

// Whether a browser window draws dark: always for a private profile, else by its profile's
// active extension theme, else by the user's choice over the desktop's scheme. The window's surface and its sidebar both ask here, so the two never
// disagree.
bool windowDrawsDark(const WindowContext& window);
// The same for another profile shown in the window.
bool profileDrawsDark(const WindowContext& window, const Profile& profile);

// Keeps a window on the scheme of the user's choice, following the desktop's while the choice is
// "system", for as long as the window lives. Browser windows do this in their content, which
// also draws with the scheme.
void followChosenColorScheme(Gtk::Window& window, UserDefaults& defaults,
                             MirlAppearance& appearance = MirlAppearance::shared());

}  // namespace mirl
