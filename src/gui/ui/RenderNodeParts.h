#pragma once

#include <gtk/gtk.h>

namespace mirl {

// The part of `node` that draws within `area` (in the node's coordinates): the same tree without
// the pieces that draw wholly outside it, or null where nothing is left. Its pictures inside
// `area` are the node's. A group under an opacity makes GL's renderer draw the group in a pass of
// its own, which its software driver pays for over the whole window; a part that is down to one
// piece needs none. The caller unrefs the part.
GskRenderNode* renderNodePartWithin(GskRenderNode* node, const graphene_rect_t& area);

}  // namespace mirl
