/*
 * Guards two GTK drawing calls so that an area without positive width and height draws nothing;
 * the negated tests turn away NaN sizes too.
 */
#include "gui/ui/TextureDrawing.h"

namespace mirl {

void appendTexture(GtkSnapshot* snapshot, GdkTexture* texture, const graphene_rect_t& bounds) {
    if (!(bounds.size.width > 0 && bounds.size.height > 0)) return;
    gtk_snapshot_append_texture(snapshot, texture, &bounds);
}

void snapshotPaintable(GdkPaintable* paintable, GtkSnapshot* snapshot, double width, double height) {
    if (!(width > 0 && height > 0)) return;
    gdk_paintable_snapshot(paintable, snapshot, width, height);
}

}  // namespace mirl
