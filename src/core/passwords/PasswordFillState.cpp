/*
 * Starts and ends the device-owner check behind a fill; both paths go through cancelFill, which
 * renews the generation.
 */
#include "core/passwords/PasswordFillState.h"

#include "core/passwords/AuthenticationContext.h"

namespace mirl {

std::optional<std::pair<Uuid, std::shared_ptr<AuthenticationContext>>> PasswordFillState::beginAuthentication() {
    if (passwordAuthentication) return std::nullopt;
    cancelFill();
    passwordAuthentication = std::make_shared<AuthenticationContext>();
    return std::make_pair(passwordFillGeneration, passwordAuthentication);
}

void PasswordFillState::cancelFill() {
    passwordFillGeneration = Uuid::make();
    // Moved out before invalidate, whose signal runs its handlers at once: one that calls
    // cancelFill again finds no context.
    if (auto context = std::move(passwordAuthentication)) context->invalidate();
    passwordAuthentication.reset();
    if (passwordFillOffer.get()) passwordFillOffer = std::nullopt;
}

}  // namespace mirl
