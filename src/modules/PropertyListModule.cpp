// libplist for importing another browser's property lists, loaded when the first one is read.
#include "core/import/PropertyListLibrary.h"

namespace {
const mirl::PropertyListLibrary table{MIRL_PLIST_FUNCTIONS(MIRL_MODULE_ADDRESS)};
}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
