#pragma once

#include <optional>
#include <string>

#include "core/model/SearchEngine.h"

namespace mirl {

// None when the provider can answer now, else the reason shown to the user. The on-device
// models need the other platform's language model, which this computer does not have.
std::optional<std::string> unavailableMessage(AIProvider provider);

}  // namespace mirl
