#pragma once

#include <plist/plist.h>

#include "core/base/FeatureModule.h"

namespace mirl {

// What the import calls of libplist, from the module "plist" loaded when the first property
// list is read.
#define MIRL_PLIST_FUNCTIONS(F)                                                                   \
    F(plist_array_get_item)                                                                       \
    F(plist_array_get_size) F(plist_dict_get_item) F(plist_dict_new_iter) F(plist_dict_next_item) \
        F(plist_free) F(plist_from_memory) F(plist_get_node_type) F(plist_get_string_ptr)         \
            F(plist_get_uint_val)

struct PropertyListLibrary {
    MIRL_PLIST_FUNCTIONS(MIRL_MODULE_MEMBER)
};

}  // namespace mirl
