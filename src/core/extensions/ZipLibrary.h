#pragma once

#include <zip.h>

#include "core/base/FeatureModule.h"

namespace mirl {

// What unpacking an extension's package calls of libzip, from the module "zip" loaded when the
// first package is unpacked.
#define MIRL_ZIP_FUNCTIONS(F)                                                                             \
    F(zip_discard)                                                                                       \
    F(zip_error_code_zip) F(zip_error_fini) F(zip_error_init) F(zip_error_init_with_code)                \
        F(zip_error_strerror) F(zip_fclose) F(zip_file_get_error) F(zip_file_get_external_attributes)    \
            F(zip_fopen_index) F(zip_fread) F(zip_get_error) F(zip_get_num_entries) F(zip_open_from_source) \
                F(zip_source_buffer_create) F(zip_source_free) F(zip_stat_index) F(zip_stat_init)

struct ZipLibrary {
    MIRL_ZIP_FUNCTIONS(MIRL_MODULE_MEMBER)
};

}  // namespace mirl
