/*
 * Cuts a render node tree down to the pieces that reach a given area. Containers, transforms,
 * clips and opacity nodes are walked recursively and rebuilt around what is left of their
 * children, while other nodes are kept whole or dropped by their bounds. The area is carried into
 * each child's own coordinates on the way down. The result may still draw outside the area, as
 * nothing is clipped to it.
 */
#include "gui/ui/RenderNodeParts.h"

#include <vector>

namespace mirl {

namespace {

// Antialiased edges reach into the next pixel: a piece this close to the area is kept.
constexpr float edgeReach = 1;

// With an area from 0 to 10, a piece starting at 10.5 is kept, because the area is widened to 11,
// and one starting at 12 is dropped.
bool reaches(const graphene_rect_t& bounds, const graphene_rect_t& area) {
    graphene_rect_t wider = area;
    graphene_rect_inset(&wider, -edgeReach, -edgeReach);
    graphene_rect_t meeting;
    return graphene_rect_intersection(&bounds, &wider, &meeting);
}

// Adds a reference to the kept node, so that callers can release it just like a newly built one.
GskRenderNode* whole(GskRenderNode* node, const graphene_rect_t& area) {
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    return reaches(bounds, area) ? gsk_render_node_ref(node) : nullptr;
}

// A clip's child, cut to the clip's part of `area`; null where they do not meet.
GskRenderNode* clippedPart(GskRenderNode* child, const graphene_rect_t& clip, const graphene_rect_t& area) {
    graphene_rect_t wider = area;
    graphene_rect_inset(&wider, -edgeReach, -edgeReach);
    graphene_rect_t inner;
    // A clip from 0 to 50 and an area from 40 to 100 leave 39 to 50 to look for in the child.
    if (!graphene_rect_intersection(&clip, &wider, &inner)) return nullptr;
    return renderNodePartWithin(child, inner);
}

}  // namespace

// Returns a reference the caller must release, or null when nothing reaches the area. The given
// node is only read and stays the caller's.
GskRenderNode* renderNodePartWithin(GskRenderNode* node, const graphene_rect_t& area) {
    if (!node) return nullptr;
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_CONTAINER_NODE: {
            std::vector<GskRenderNode*> parts;
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                if (auto* part = renderNodePartWithin(gsk_container_node_get_child(node, i), area))
                    parts.push_back(part);
            // A single remaining part is returned as it is, passing on its reference, without a
            // container around it.
            if (parts.size() <= 1) return parts.empty() ? nullptr : parts.front();
            GskRenderNode* group = gsk_container_node_new(parts.data(), static_cast<guint>(parts.size()));
            // The group holds its own references to its children, so the ones collected here are
            // given back.
            for (auto* part : parts) gsk_render_node_unref(part);
            return group;
        }
        case GSK_TRANSFORM_NODE: {
            GskTransform* transform = gsk_transform_node_get_transform(node);
            // Only a move or a scale maps the area into the child exactly; anything else stays whole.
            if (gsk_transform_get_category(transform) < GSK_TRANSFORM_CATEGORY_2D_AFFINE)
                return whole(node, area);
            // Inverting consumes the reference it is given, so the transform, which belongs to the
            // node, gets an extra one.
            GskTransform* inverse = gsk_transform_invert(gsk_transform_ref(transform));
            if (!inverse) return nullptr;
            graphene_rect_t inner;
            // The area goes through the inverse to reach the child's coordinates: if the child is
            // drawn at 20 + 2x, an area from 40 to 60 becomes 10 to 20.
            gsk_transform_transform_bounds(inverse, &area, &inner);
            gsk_transform_unref(inverse);
            GskRenderNode* part = renderNodePartWithin(gsk_transform_node_get_child(node), inner);
            if (!part) return nullptr;
            GskRenderNode* moved = gsk_transform_node_new(part, transform);
            gsk_render_node_unref(part);
            return moved;
        }
        case GSK_CLIP_NODE: {
            const graphene_rect_t* clip = gsk_clip_node_get_clip(node);
            GskRenderNode* part = clippedPart(gsk_clip_node_get_child(node), *clip, area);
            if (!part) return nullptr;
            // The clip is put back at its full size: narrowing it to the area would create a new
            // edge in the picture.
            GskRenderNode* clipped = gsk_clip_node_new(part, clip);
            gsk_render_node_unref(part);
            return clipped;
        }
        case GSK_ROUNDED_CLIP_NODE: {
            const GskRoundedRect* clip = gsk_rounded_clip_node_get_clip(node);
            // Only the bounds of the rounded clip are compared, so a piece hidden behind a rounded
            // corner may be kept; the clip itself goes back with its corners unchanged.
            GskRenderNode* part = clippedPart(gsk_rounded_clip_node_get_child(node), clip->bounds, area);
            if (!part) return nullptr;
            GskRenderNode* clipped = gsk_rounded_clip_node_new(part, clip);
            gsk_render_node_unref(part);
            return clipped;
        }
        case GSK_OPACITY_NODE: {
            GskRenderNode* part = renderNodePartWithin(gsk_opacity_node_get_child(node), area);
            if (!part) return nullptr;
            GskRenderNode* faded = gsk_opacity_node_new(part, gsk_opacity_node_get_opacity(node));
            gsk_render_node_unref(part);
            return faded;
        }
        default:
            return whole(node, area);
    }
}

}  // namespace mirl
