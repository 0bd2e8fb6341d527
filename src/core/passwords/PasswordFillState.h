#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <utility>

#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/passwords/PasswordOffer.h"

namespace mirl {

class AuthenticationContext;

// A window's password offers: saving a login the user just used, filling a saved one, and the
// device-owner check that a fill waits for. Each fill has a generation; a check that finishes
// for an older generation fills nothing.
class PasswordFillState {
public:
    sigc::signal<void()> objectWillChange;

    Published<std::optional<PasswordOffer>> passwordOffer{objectWillChange, std::nullopt};
    Published<std::optional<PasswordFillOffer>> passwordFillOffer{objectWillChange, std::nullopt};
    Uuid passwordFillGeneration = Uuid::make();
    std::shared_ptr<AuthenticationContext> passwordAuthentication;

    // The generation and a fresh context for a device-owner check; none while one runs.
    std::optional<std::pair<Uuid, std::shared_ptr<AuthenticationContext>>> beginAuthentication();
    // Ends any running check and the fill offer; a new generation starts.
    void cancelFill();
};

}  // namespace mirl
