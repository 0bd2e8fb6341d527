// GSound for the timer's chime, loaded at the first chime.
#include "platform/SoundLibrary.h"

namespace {
const mirl::SoundLibrary table{MIRL_SOUND_FUNCTIONS(MIRL_MODULE_ADDRESS)};
}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
