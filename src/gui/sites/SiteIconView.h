#pragma once

#include <gtkmm/widget.h>

#include "core/sites/IconImage.h"

namespace mirl {

// A decoded site icon as rows show it: scaled to fit a size × size square, centred, whatever
// the pixel size of the image. It carries the CSS class "mirl-site-icon". None for an empty
// image. The view is managed: its parent owns it.
Gtk::Widget* makeSiteIconView(const IconImage& image, int size);

}  // namespace mirl
