#include "core/ai/SideChatAccess.h"

namespace mirl {

void SideChatAccess::lock() {
    generation_ = Uuid::make();
    unlocked = false;
    authenticating = false;
    error = std::nullopt;
    if (onLock_) onLock_();
}

}  // namespace mirl
