#pragma once

#include <gtk/gtk.h>

namespace mirl {

// Draws `texture` stretched over `bounds`, and nothing when `bounds` has no area. A texture
// stretched over nothing has no scale to be drawn at: the cairo renderer then puts the whole
// frame's drawing into an error state, and the frame loses everything drawn after it. Rows and
// icons laid out to nothing for a frame (a group folding, a row leaving) meet that.
void appendTexture(GtkSnapshot* snapshot, GdkTexture* texture, const graphene_rect_t& bounds);

// The same for any paintable drawn at `width` × `height`.
void snapshotPaintable(GdkPaintable* paintable, GtkSnapshot* snapshot, double width, double height);

}  // namespace mirl
