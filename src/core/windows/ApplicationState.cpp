#include "core/windows/ApplicationState.h"

namespace mirl {

const Profile* ApplicationState::profile(const Uuid& profileID) const {
    for (const auto& p : profiles.get())
        if (p.id == profileID) return &p;
    return nullptr;
}

}  // namespace mirl
