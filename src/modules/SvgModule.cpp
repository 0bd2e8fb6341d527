// librsvg for SVG favicons, loaded at the first one.
#include "core/sites/SvgLibrary.h"

namespace {
const mirl::SvgLibrary table{MIRL_SVG_FUNCTIONS(MIRL_MODULE_ADDRESS)};
}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
