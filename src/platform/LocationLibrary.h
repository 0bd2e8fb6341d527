#pragma once

#include <geoclue.h>

#include "core/base/FeatureModule.h"

namespace mirl {

// What the location source calls of libgeoclue, from the module "location" loaded when a
// location is first asked for.
#define MIRL_LOCATION_FUNCTIONS(F)                                                              \
    F(gclue_location_get_accuracy)                                                              \
    F(gclue_location_get_latitude) F(gclue_location_get_longitude) F(gclue_simple_get_location) \
        F(gclue_simple_new_with_thresholds) F(gclue_simple_new_with_thresholds_finish)

struct LocationLibrary {
    MIRL_LOCATION_FUNCTIONS(MIRL_MODULE_MEMBER)
};

}  // namespace mirl
