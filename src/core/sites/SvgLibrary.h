#pragma once

#include <librsvg/rsvg.h>

#include "core/base/FeatureModule.h"

namespace mirl {

// What drawing an SVG favicon calls of librsvg, from the module "svg" loaded at the first SVG
// icon: the library and the libraries it brings are not mapped at every start.
#define MIRL_SVG_FUNCTIONS(F)                                                                 \
    F(rsvg_handle_new_from_data) F(rsvg_handle_get_intrinsic_size_in_pixels)                 \
        F(rsvg_handle_get_intrinsic_dimensions) F(rsvg_handle_render_document)

struct SvgLibrary {
    MIRL_SVG_FUNCTIONS(MIRL_MODULE_MEMBER)
};

}  // namespace mirl
