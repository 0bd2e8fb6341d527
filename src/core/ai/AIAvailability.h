#pragma once

#include <exception>
#include <optional>
#include <string>

#include "core/model/SearchEngine.h"

namespace mirl {

// None when the provider can answer now, else the reason shown to the user. This computer has
// neither of the other platform's language models, so those two always say why.
std::optional<std::string> unavailableMessage(AIProvider provider);

// The user's text for an error of an on-device or private cloud answer: a provider failure's
// own text, else the error's description.
std::string onDeviceErrorMessage(const std::exception_ptr& error);

}  // namespace mirl
