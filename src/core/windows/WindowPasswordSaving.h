#pragma once

#include <memory>

#include "core/passwords/PasswordSavePrompt.h"

namespace mirl {

class WindowPasswordFill;

// The save prompt of a window's pending password offer, wired to the window's offers and site
// choices, its selected profile and error, and the application's profiles and settings.
std::unique_ptr<PasswordSavePrompt> makePasswordSavePrompt(WindowPasswordFill& passwords, PasswordOffer offer,
                                                           PasswordSaving& vault, OwnerAuthentication& owner);

}  // namespace mirl
