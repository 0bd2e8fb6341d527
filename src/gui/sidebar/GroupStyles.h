#pragma once

#include <gdkmm/rgba.h>
#include <gdkmm/texture.h>

#include <cstdint>
#include <memory>

#include "core/web/PageSnapshots.h"

namespace mirl {

// Loads the CSS of the group rows, hover cards and the tab switcher into the default display,
// once.
void installGroupStyles();
// A group's colour as the rows draw it; the accent entry falls back to the theme's blue.
Gdk::RGBA groupColor(std::int64_t index);
// A page picture as a texture the views can show.
Glib::RefPtr<Gdk::Texture> snapshotTexture(const std::shared_ptr<const PageSnapshot>& snapshot);

}  // namespace mirl
