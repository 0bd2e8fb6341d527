// GeoClue for the weather's location, loaded when a location is first asked for.
#include "platform/LocationLibrary.h"

namespace {
const mirl::LocationLibrary table{MIRL_LOCATION_FUNCTIONS(MIRL_MODULE_ADDRESS)};
}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
