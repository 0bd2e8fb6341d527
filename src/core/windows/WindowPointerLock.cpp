/*
 * Takes the pending offer off the window first, then answers it with a refusal.
 */
#include "core/windows/WindowPointerLock.h"

#include "core/web/PointerLockOffer.h"

namespace mirl {

void WindowPointerLock::clear() {
    auto shown = offer.get();
    if (!shown) return;
    offer = nullptr;
    shown->finish(false);
}

}  // namespace mirl
