#pragma once

#include <gtkmm/image.h>

namespace mirl {

// The program's icon, the one the desktop file names.
inline constexpr const char* appIconName = "app.quorvel.mirl";

// Makes the program's icon, compiled in, known to the display's icon theme and the default
// icon of every window. Safe to call more than once; best called once the display opens, before
// anything shows an icon.
void useAppIcon();

// An image of the program's icon at `pixels`, hidden from assistive technologies (the text
// beside it says what it is).
void showAppIcon(Gtk::Image& image, int pixels);

}  // namespace mirl
