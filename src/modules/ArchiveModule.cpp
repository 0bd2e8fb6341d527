// libarchive for unpacking updates, loaded when the first update is unpacked.
#include "core/updates/ArchiveLibrary.h"

namespace {
const mirl::ArchiveLibrary table{MIRL_ARCHIVE_FUNCTIONS(MIRL_MODULE_ADDRESS)};
}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
