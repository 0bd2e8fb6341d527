// libzip for unpacking extension packages, loaded when the first package is unpacked.
#include "core/extensions/ZipLibrary.h"

namespace {
const mirl::ZipLibrary table{MIRL_ZIP_FUNCTIONS(MIRL_MODULE_ADDRESS)};
}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
