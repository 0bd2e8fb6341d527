#pragma once

namespace mirl {

// Loads the interface kit's CSS (menus, value buttons, the link capsule) into the default
// display, once.
void installKitStyles();

}  // namespace mirl
