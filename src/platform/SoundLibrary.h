#pragma once

#include <gsound.h>

#include "core/base/FeatureModule.h"

namespace mirl {

// What the timer's chime calls of GSound, from the module "sound" loaded at the first chime.
#define MIRL_SOUND_FUNCTIONS(F) F(gsound_context_new) F(gsound_context_play_simple)

struct SoundLibrary {
    MIRL_SOUND_FUNCTIONS(MIRL_MODULE_MEMBER)
};

}  // namespace mirl
