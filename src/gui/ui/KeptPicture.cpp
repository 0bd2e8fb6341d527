/*
 * Draws into an image surface first, then records a cairo node that only paints that image.
 */
#include "gui/ui/KeptPicture.h"

#include <cmath>

namespace mirl {

RenderNodeHandle keptPictureNode(const graphene_rect_t& bounds, int scale, cairo_format_t format,
                                 const std::function<void(cairo_t*)>& draw) {
    using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
    // Sizes round up before scaling, so a fractional edge still fits: a width of 30.5 at scale 2
    // gives 31 * 2 = 62 pixels.
    const Surface picture(cairo_image_surface_create(format, static_cast<int>(std::ceil(bounds.size.width)) * scale,
                                                     static_cast<int>(std::ceil(bounds.size.height)) * scale),
                          cairo_surface_destroy);
    cairo_surface_set_device_scale(picture.get(), scale, scale);
    // The offset counts in device pixels, hence the scale; `draw` can then use the same
    // coordinates as `bounds`.
    cairo_surface_set_device_offset(picture.get(), -bounds.origin.x * scale, -bounds.origin.y * scale);
    {
        const Context cr(cairo_create(picture.get()), cairo_destroy);
        draw(cr.get());
    }
    RenderNodeHandle node(gsk_cairo_node_new(&bounds), gsk_render_node_unref);
    const Context into(gsk_cairo_node_get_draw_context(node.get()), cairo_destroy);
    cairo_set_source_surface(into.get(), picture.get(), 0, 0);
    cairo_paint(into.get());
    return node;
}

}  // namespace mirl
